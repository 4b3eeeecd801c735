#pragma once
// An HTTP server on one address of this machine, on threads of its own,
// that hands every request, whatever its method and path, to one function.
// It is Debian's libmicrohttpd behind an interface of plain standard types.
//
// A few threads wait on every connection at once (epoll), so a client that
// sends its request slowly, or keeps its connection open doing nothing,
// holds up nobody else; a request that has come whole is answered on a
// small pool of workers, so that a slow operation holds up only itself.
// What a client may send is bounded before the function sees it
// (HttpLimits), and the server's memory with it.

#include <cstddef>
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

// An answer sent while it is made (server-sent events). The service asks
// next() for more whenever the connection can take it; next() never waits:
// it gives what there is, perhaps nothing, and returns false when the
// answer is complete. Once it gave nothing, it is asked again only after
// the function handed to watch() was called, which may be done from any
// thread, at any time, as often as there is news; watch() is called once,
// before the first next(), on the thread that calls next().
class HttpStream {
public:
    virtual ~HttpStream() = default;
    virtual void watch(std::function<void()> p_fnWake) = 0;
    virtual bool next(std::string& p_strText) = 0;
};

struct HttpReply {
    int nStatus = 200;
    std::string strType;  // Content-Type
    std::string strBody;
    // Set: the body is what it gives, sent as it comes, instead of strBody.
    std::shared_ptr<HttpStream> pStream;
};

// What one client may take of the server.
struct HttpLimits {
    size_t nBodyBytes = 4096;  // larger bodies, chunked ones too, are refused with 413
    size_t nHeaderBytes = 16384;  // the request line and headers together, and the reading buffer
    size_t nHeaderCount = 64;  // more headers are refused with 431
    unsigned nConnections = 512;  // open at once; more are closed at once
    unsigned nPollThreads = 4;  // threads that wait on the connections
    unsigned nWorkers = 8;  // threads that answer whole requests
    unsigned nIdleSeconds = 10;  // a connection that sends nothing for this long is closed
    int nBacklog = 512;  // connections waiting to be accepted
};

struct HttpSetup {
    std::string strAddress;  // e.g. 127.0.0.1
    int nPort = 0;  // 0: a free port chosen by the system
    HttpLimits stLimits;
    HttpFields vecHeaders;  // sent with every answer
    std::function<HttpReply(const HttpRequest&)> fnAnswer;
    // The answer to what is refused before fnAnswer sees it (413, 431).
    std::function<HttpReply(int p_nStatus)> fnRefusal;
};

class HttpService {
public:
    // Takes the address and port; throws std::runtime_error when they
    // cannot be had. Nothing is answered before start.
    explicit HttpService(HttpSetup p_stSetup);
    // Stops and waits for the requests in progress; a stream must have
    // ended (its next() returned false), or end when woken, before.
    ~HttpService();

    // Throws std::runtime_error when the server cannot start.
    void start();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    int port() const;

private:
    void stopWorkers();

    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace vtsim
