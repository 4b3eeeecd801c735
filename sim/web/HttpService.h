#pragma once
// An HTTP server on one address of this machine, on threads of its own,
// that hands every request, whatever its method and path, to one function.
// It is Debian's cpp-httplib behind an interface of plain standard types:
// that library is built with the system's time_t, and on the 32-bit
// target the rest of this tree uses a 64-bit one, so its classes must
// only ever be seen by HttpService.cpp, which is compiled the library's
// way (see CMakeLists.txt).

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vtsim {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string strMethod;
    std::string strPath;  // decoded, without the query
    HttpFields vecQuery;  // decoded, in order
    HttpFields vecHeaders;
    std::string strBody;

    // The first header of that name (case does not matter); empty if none.
    std::string header(const std::string& p_strName) const;
    bool hasHeader(const std::string& p_strName) const;
};

struct HttpReply {
    int nStatus = 200;
    std::string strType;  // Content-Type
    std::string strBody;
};

struct HttpSetup {
    std::string strAddress;  // e.g. 127.0.0.1
    int nPort = 0;  // 0: a free port chosen by the system
    size_t nBodyLimit = 0;  // larger bodies are refused with 413 before p_fnAnswer sees them
    HttpFields vecHeaders;  // sent with every answer
    std::function<HttpReply(const HttpRequest&)> fnAnswer;
    // The answer to what the library refuses by itself (413 and the like).
    std::function<HttpReply(int p_nStatus)> fnRefusal;
};

class HttpService {
public:
    // Takes the address and port; throws std::runtime_error when they
    // cannot be had. Nothing is answered before start.
    explicit HttpService(HttpSetup p_stSetup);
    // Stops and waits for the requests in progress.
    ~HttpService();

    void start();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace vtsim
