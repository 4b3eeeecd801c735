#pragma once
// An HTTP/1.1 server on one address of this machine, on threads of its
// own, that hands every request, whatever its method and path, to one
// function, behind an interface of plain standard types.
//
// One thread waits on every connection at once (epoll) and reads and
// writes them without blocking, so a client that sends its request
// slowly, or keeps its connection open doing nothing, holds up nobody
// else; a request that has come whole is answered on a small pool of
// workers, so that a slow operation holds up only itself. What a client
// may send and how long it may take are bounded before the function sees
// anything (HttpLimits), and the server's memory with them. Every request
// gets exactly one answer: the function's, or a refusal of the server
// (fnRefusal) that says why, and a client it gave up on is told so before
// its connection is closed.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HttpHead.h"

namespace vtsim {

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
// thread, at any time, as often as there is news, also after the answer
// ended; watch() is called once, before the first next(), on the thread
// that calls next(). The stream is let go on that thread when its
// connection closes.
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
    size_t nBodyBytes = 4096;  // larger bodies are refused with 413, chunked ones with 411
    size_t nHeaderBytes = 16384;  // the request line (414 beyond) and headers together (431 beyond)
    size_t nHeaderCount = 64;  // more headers are refused with 431
    size_t nQueryCount = 64;  // more query parameters are refused with 414
    unsigned nConnections = 512;  // open at once; see below
    unsigned nStreams = 64;  // answers being streamed at once; more are refused with 503
    unsigned nWorkers = 8;  // threads that answer whole requests
    // A connection that is between requests this long is closed; a request
    // whose head and body have not come whole this long after its first
    // byte is refused with 408; an answer or stream the client takes
    // nothing of for this long is given up: its connection is reset, and
    // what the client did not take is dropped.
    unsigned nIdleSeconds = 10;
    unsigned nRequestSeconds = 10;
    int nBacklog = 512;  // connections waiting to be accepted
};
// With nConnections open, a new connection takes the place of the one
// that has waited longest between requests or for its request to come
// whole (that client is told 503 if it had begun one); when every open
// connection is being answered or streamed to, the new one is refused
// with 503.

struct HttpSetup {
    std::string strAddress;  // e.g. 127.0.0.1
    int nPort = 0;  // 0: a free port chosen by the system
    HttpLimits stLimits;
    HttpFields vecHeaders;  // sent with every answer
    std::function<HttpReply(const HttpRequest&)> fnAnswer;
    // The server's own refusals (400, 408, 411, 413, 414, 431, 503, 505;
    // 500 for a function that threw), with one line that says why.
    std::function<HttpReply(int p_nStatus, const std::string& p_strWhy)> fnRefusal;
};

class HttpService {
public:
    // Takes the address and port; throws std::runtime_error when they
    // cannot be had. Nothing is answered before start.
    explicit HttpService(HttpSetup p_stSetup);
    // Stops at once: streams and connections waiting for a request are
    // closed, and only the answers being made are waited for and sent (one
    // that is a stream is refused with 503, as it would never end).
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Throws std::runtime_error when the server cannot start.
    void start();
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace vtsim
