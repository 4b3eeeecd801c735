#pragma once
// HTTP/1.1 to a server of this machine, for tests, on plain sockets: whole
// requests as a browser sends them, and the pieces a hostile client sends
// (headers byte by byte, a body in chunks, a request never finished).

#include <string>

#include "HttpService.h"

namespace simtest {

struct HttpAnswer {
    int nStatus = 0;  // 0: no answer
    vtsim::HttpFields vecHeaders;
    std::string strBody;  // chunked bodies decoded
    std::string header(const std::string& p_strName) const;
};

// One request on a connection of its own. Sends exactly p_vecHeaders, and
// Host (127.0.0.1:PORT) when they lack it, Content-Length with a body or a
// POST, and Connection: close.
HttpAnswer httpSend(int p_nPort, const std::string& p_strMethod, const std::string& p_strPath,
                    const vtsim::HttpFields& p_vecHeaders, const std::string& p_strBody);

// One connection to 127.0.0.1:port, closed with the object.
class HttpConnection {
public:
    explicit HttpConnection(int p_nPort);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool connected() const { return m_nSocket >= 0; }
    // False once the server has closed the connection or will take no more.
    bool write(const std::string& p_strBytes);
    // The next answer on the connection, within p_dSeconds; nStatus 0 when
    // none came whole.
    HttpAnswer read(double p_dSeconds);
    // Bytes as they come, for streams: what arrived within p_dSeconds.
    std::string readSome(double p_dSeconds);
    // Bytes as they come until p_strText is among them, or p_dSeconds are
    // over, or the connection closed: everything that came.
    std::string readUntil(const std::string& p_strText, double p_dSeconds);
    // True when the server closed the connection within p_dSeconds.
    bool closedWithin(double p_dSeconds);
    // True when the server reset the connection within p_dSeconds, seen
    // without reading anything of what it sent.
    bool resetWithin(double p_dSeconds);

private:
    bool fill(double p_dSeconds);
    // The first answer of what came, if it came whole.
    bool parse(HttpAnswer& p_stAnswer);

    int m_nSocket = -1;
    std::string m_strIn;
    bool m_bClosed = false;
};

// "GET /api/status HTTP/1.1" with Host and the given headers, keeping the
// connection open; for HttpConnection::write.
std::string requestText(int p_nPort, const std::string& p_strMethod, const std::string& p_strPath,
                        const vtsim::HttpFields& p_vecHeaders = {}, const std::string& p_strBody = "");

}  // namespace simtest
