/*
 * Talks HTTP/1.1 to a loopback port over one blocking socket. Received bytes collect in m_strIn,
 * where fill puts them; read alternates parse and fill until one whole answer can be cut off the
 * front or the deadline passes. The raw readers share that buffer: readSome and readUntil hand it
 * over and empty it, and closedWithin throws it away, so bytes they took are gone for a later
 * read. httpSend wraps the whole exchange for a single request.
 */
#include "HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

// Compares without regard to case, as header names require, so that "host" from a caller also
// counts as Host in requestText.
bool hasHeader(const vtsim::HttpFields& p_vecHeaders, const char* p_pszName)
{
    for (const auto& header : p_vecHeaders)
        if (strcasecmp(header.first.c_str(), p_pszName) == 0)
            return true;
    return false;
}

// A chunked body from its start; false while it is not whole.
bool unchunk(const std::string& p_strIn, size_t p_nAt, std::string& p_strBody, size_t& p_nEnd)
{
    // Decoding starts over on each call, because parse tries again from the first chunk whenever
    // more bytes have come.
    p_strBody.clear();
    for (;;) {
        size_t nLine = p_strIn.find("\r\n", p_nAt);
        if (nLine == std::string::npos)
            return false;
        // The size is hexadecimal, and strtoul stops at the first other character, so "1a;x=y"
        // gives 26 and the chunk extension is ignored.
        size_t nSize = strtoul(p_strIn.substr(p_nAt, nLine - p_nAt).c_str(), nullptr, 16);
        p_nAt = nLine + 2;
        // A chunk of size 0 ends the body. For "3\r\nabc\r\n0\r\n\r\n" read from position 0, the
        // body is "abc" and p_nEnd is 13, just past the empty line.
        if (nSize == 0) {
            size_t nTrailer = p_strIn.find("\r\n", p_nAt);
            if (nTrailer == std::string::npos)
                return false;
            p_nEnd = nTrailer + 2;
            return true;
        }
        // The 2 is the CRLF after the data; a chunk counts only once that has come too.
        if (p_strIn.size() < p_nAt + nSize + 2)
            return false;
        p_strBody.append(p_strIn, p_nAt, nSize);
        p_nAt += nSize + 2;
    }
}

}  // namespace

// The first field of that name wins. A missing field and an empty one both give "", which parse
// takes as no length.
std::string HttpAnswer::header(const std::string& p_strName) const
{
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return header.second;
    return "";
}

// Nothing is thrown on failure; connected() tells the caller.
HttpConnection::HttpConnection(int p_nPort)
{
    // Close-on-exec keeps a child program from holding the connection open after this object
    // closes it.
    m_nSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in stAddress{};
    stAddress.sin_family = AF_INET;
    stAddress.sin_port = htons(static_cast<uint16_t>(p_nPort));
    stAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int nOn = 1;
    // Without TCP_NODELAY the system may gather small writes, and pieces a test sends one by one
    // could arrive joined. If either call fails the socket is closed and set to -1, which the
    // other methods check.
    if (m_nSocket >= 0 &&
        (connect(m_nSocket, reinterpret_cast<sockaddr*>(&stAddress), sizeof(stAddress)) != 0 ||
         setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn)) != 0)) {
        close(m_nSocket);
        m_nSocket = -1;
    }
}

HttpConnection::~HttpConnection()
{
    if (m_nSocket >= 0)
        close(m_nSocket);
}

// send may take only part of the bytes, so the loop goes on from nDone until all are handed over.
bool HttpConnection::write(const std::string& p_strBytes)
{
    size_t nDone = 0;
    while (m_nSocket >= 0 && nDone < p_strBytes.size()) {
        // With MSG_NOSIGNAL a connection closed by the server gives an error here instead of a
        // SIGPIPE that would end the test process.
        ssize_t nSent = send(m_nSocket, p_strBytes.data() + nDone, p_strBytes.size() - nDone, MSG_NOSIGNAL);
        if (nSent <= 0)
            return false;
        nDone += static_cast<size_t>(nSent);
    }
    return m_nSocket >= 0;
}

// Waits once and receives once, at most 16384 bytes. False can mean that the time ran out, that
// the connection ended or that there is no socket; m_bClosed marks the second case.
bool HttpConnection::fill(double p_dSeconds)
{
    if (m_nSocket < 0 || m_bClosed)
        return false;
    pollfd stPoll{m_nSocket, POLLIN, 0};
    if (poll(&stPoll, 1, static_cast<int>(p_dSeconds * 1000)) <= 0)
        return false;
    char szBuffer[16384];
    ssize_t nGot = recv(m_nSocket, szBuffer, sizeof(szBuffer), 0);
    // 0 is an orderly close and a negative value an error; both end the connection for good.
    if (nGot <= 0) {
        m_bClosed = true;
        return false;
    }
    m_strIn.append(szBuffer, static_cast<size_t>(nGot));
    return true;
}

// Changes neither m_strIn nor p_stAnswer until an answer is whole, so it can be called again after
// each fill.
bool HttpConnection::parse(HttpAnswer& p_stAnswer)
{
    size_t nHead = m_strIn.find("\r\n\r\n");
    if (nHead == std::string::npos)
        return false;
    HttpAnswer stAnswer;
    size_t nLine = m_strIn.find("\r\n");
    std::string strStatus = m_strIn.substr(0, nLine);
    // nHead is where the CRLF ending the last field starts, so the loop stops at nHead + 2, the
    // empty line. Without fields, nLine equals nHead and it never runs.
    for (size_t nAt = nLine + 2; nAt < nHead + 2;) {
        size_t nEnd = m_strIn.find("\r\n", nAt);
        std::string strField = m_strIn.substr(nAt, nEnd - nAt);
        size_t nColon = strField.find(':');
        size_t nValue = strField.find_first_not_of(' ', nColon + 1);
        stAnswer.vecHeaders.emplace_back(strField.substr(0, nColon),
                                         nValue == std::string::npos ? "" : strField.substr(nValue));
        nAt = nEnd + 2;
    }
    size_t nBody = nHead + 4;
    size_t nEnd = m_strIn.size();
    std::string strLength = stAnswer.header("Content-Length");
    // Chunked coding goes before Content-Length when both are given, as HTTP/1.1 prescribes.
    if (strcasecmp(stAnswer.header("Transfer-Encoding").c_str(), "chunked") == 0) {
        if (!unchunk(m_strIn, nBody, stAnswer.strBody, nEnd))
            return false;
    } else if (!strLength.empty()) {
        nEnd = nBody + strtoul(strLength.c_str(), nullptr, 10);
        if (m_strIn.size() < nEnd)
            return false;
        stAnswer.strBody = m_strIn.substr(nBody, nEnd - nBody);
    } else {
        // Without a length the body ends with the connection.
        if (!m_bClosed)
            return false;
        // nEnd is still the size of the buffer here, so the erase below empties it.
        stAnswer.strBody = m_strIn.substr(nBody);
    }
    // In "HTTP/1.1 200 OK" the first space is at 8; atoi starts at 9 and stops at the next space,
    // giving 200.
    stAnswer.nStatus = atoi(strStatus.c_str() + strStatus.find(' ') + 1);
    // Only this answer is removed; the start of a following one stays for the next read.
    m_strIn.erase(0, nEnd);
    p_stAnswer = stAnswer;
    return true;
}

// parse runs before any waiting, so an answer already in the buffer is returned at once.
HttpAnswer HttpConnection::read(double p_dSeconds)
{
    auto objEnd =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(p_dSeconds));
    HttpAnswer stAnswer;
    while (!parse(stAnswer)) {
        double dLeft = std::chrono::duration<double>(objEnd - Clock::now()).count();
        // Checked after parse, so a body that ends with the connection gets one more parse once
        // fill has seen the close.
        if (dLeft <= 0 || m_bClosed)
            return HttpAnswer();
        fill(dLeft);
    }
    return stAnswer;
}

// Waits out the full time even when bytes arrive early, unless fill fails first. Bytes left in the
// buffer from before come first in the result.
std::string HttpConnection::readSome(double p_dSeconds)
{
    auto objEnd =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(p_dSeconds));
    for (;;) {
        double dLeft = std::chrono::duration<double>(objEnd - Clock::now()).count();
        if (dLeft <= 0 || !fill(dLeft))
            break;
    }
    std::string strText;
    strText.swap(m_strIn);
    return strText;
}

std::string HttpConnection::readUntil(const std::string& p_strText, double p_dSeconds)
{
    auto objEnd =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(p_dSeconds));
    // The whole buffer is searched each time, so a text split over two receives is found.
    while (m_strIn.find(p_strText) == std::string::npos) {
        double dLeft = std::chrono::duration<double>(objEnd - Clock::now()).count();
        // A failed fill alone does not end the loop, since it may only be a wait that ran out.
        if (dLeft <= 0 || (!fill(dLeft) && (m_bClosed || m_nSocket < 0)))
            break;
    }
    std::string strText;
    strText.swap(m_strIn);
    return strText;
}

bool HttpConnection::closedWithin(double p_dSeconds)
{
    auto objEnd =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(p_dSeconds));
    while (!m_bClosed) {
        double dLeft = std::chrono::duration<double>(objEnd - Clock::now()).count();
        if (dLeft <= 0)
            return false;
        // recv reports the close only after the bytes sent before it, so these must be read to get
        // there.
        fill(dLeft);
        // What the server sends first (its refusal) is not kept.
        m_strIn.clear();
    }
    return true;
}

bool HttpConnection::resetWithin(double p_dSeconds)
{
    // poll skips negative descriptors and would just wait out the time.
    if (m_nSocket < 0)
        return false;
    // Asked for nothing, poll still reports an error or both ways shut,
    // which a reset gives and an orderly close does not.
    pollfd stPoll{m_nSocket, 0, 0};
    return poll(&stPoll, 1, static_cast<int>(p_dSeconds * 1000)) > 0 &&
           (stPoll.revents & (POLLERR | POLLHUP)) != 0;
}

std::string requestText(int p_nPort, const std::string& p_strMethod, const std::string& p_strPath,
                        const vtsim::HttpFields& p_vecHeaders, const std::string& p_strBody)
{
    std::string strText = p_strMethod + " " + p_strPath + " HTTP/1.1\r\n";
    // A Host from the caller replaces the usual one, so a test can send any value it likes.
    if (!hasHeader(p_vecHeaders, "Host"))
        strText += "Host: 127.0.0.1:" + std::to_string(p_nPort) + "\r\n";
    for (const auto& header : p_vecHeaders)
        strText += header.first + ": " + header.second + "\r\n";
    // A POST without a body still says "Content-Length: 0", so the server need not guess whether
    // one follows.
    if (!p_strBody.empty() || p_strMethod == "POST")
        strText += "Content-Length: " + std::to_string(p_strBody.size()) + "\r\n";
    return strText + "\r\n" + p_strBody;
}

HttpAnswer httpSend(int p_nPort, const std::string& p_strMethod, const std::string& p_strPath,
                    const vtsim::HttpFields& p_vecHeaders, const std::string& p_strBody)
{
    HttpConnection objConnection(p_nPort);
    vtsim::HttpFields vecHeaders = p_vecHeaders;
    // The server is asked to close after answering, which also completes an answer that carries no
    // length.
    vecHeaders.emplace_back("Connection", "close");
    if (!objConnection.write(requestText(p_nPort, p_strMethod, p_strPath, vecHeaders, p_strBody)))
        return HttpAnswer();
    return objConnection.read(30);
}

}  // namespace simtest
