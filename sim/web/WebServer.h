#pragma once
// The settings page of the simulated camera, served over HTTP on the
// loopback interface only: the page's own files (a fixed list compiled
// into the program; no request names a file) and the JSON API (WebApi).
//
// Another site open in the same browser must not be able to change the
// camera: every request must name this server in its Host header (no
// other name resolving to 127.0.0.1 is served); every request that is not
// a GET carries the run's token in the X-Vtsim-Token header, which only a
// page served here learns (it is written into the page), and an Origin
// header, when there is one, must be this server's. Bodies are limited to
// kBodyLimit bytes.

#include <memory>
#include <string>

#include "HttpService.h"
#include "PageFeed.h"
#include "SimDevice.h"
#include "WebApi.h"

namespace vtsim {

class WebServer {
public:
    static constexpr size_t kBodyLimit = 4096;
    static constexpr const char* kTokenHeader = "X-Vtsim-Token";

    // Serves at once on 127.0.0.1:p_nPort (0: a free port chosen by the
    // system), on threads of its own; throws SimError when it cannot.
    WebServer(SimDevice& p_objDevice, int p_nPort);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    int port() const { return m_nPort; }
    // "http://127.0.0.1:8080/".
    std::string url() const;
    const std::string& token() const { return m_strToken; }

private:
    HttpReply answer(const HttpRequest& p_stRequest);
    // Empty when the request may go on, else why it is refused.
    std::string refusal(const HttpRequest& p_stRequest) const;
    // The page's own files; false for any other path.
    bool servePage(const HttpRequest& p_stRequest, HttpReply& p_stReply) const;
    // /api/events: the page's feed; false for any other path.
    bool serveFeed(const HttpRequest& p_stRequest, HttpReply& p_stReply);

    WebApi m_objApi;
    PageFeed m_objFeed;
    std::string m_strToken;
    int m_nPort = 0;
    std::string m_strHost;  // 127.0.0.1:port, the only Host served
    std::string m_strOrigin;  // http://127.0.0.1:port
    // Last: its threads call answer() until it is destroyed, first.
    std::unique_ptr<HttpService> m_pService;
};

}  // namespace vtsim
