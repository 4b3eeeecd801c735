#include "WebServer.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "TextParse.h"
#include "WebAssets.h"

namespace vtsim {

namespace {

// Both the address bound and the text compared with Host, so a request naming localhost gets 403.
constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kJson = "application/json";

// Sent with every answer: nothing is cached, nothing is guessed from the
// bytes, and no other site may frame the page (a click on a framed page
// would carry this page's token).
const HttpFields kAnswerHeaders = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
};

std::string randomToken()
{
    // 16 random bytes become a token of 32 hex digits.
    unsigned char bytes[16];
    size_t nFilled = 0;
    while (nFilled < sizeof(bytes)) {
        // getrandom may return fewer bytes than asked for, so each pass fills only the rest.
        ssize_t nGot = getrandom(bytes + nFilled, sizeof(bytes) - nFilled, 0);
        if (nGot <= 0)
            throw SimError("no random bytes for the page's token");
        nFilled += static_cast<size_t>(nGot);
    }
    std::string strToken;
    for (unsigned char c : bytes) {
        // Two digits and the terminating null; %02x keeps the leading zero, so byte 10 gives "0a".
        char szHex[3];
        snprintf(szHex, sizeof(szHex), "%02x", c);
        strToken += szHex;
    }
    return strToken;
}

// Compares every byte, so the time taken does not tell how much of a
// guess was right.
bool sameText(const std::string& p_strA, const std::string& p_strB)
{
    // Leaving early here tells only the length, which is 32 for every token.
    if (p_strA.size() != p_strB.size())
        return false;
    // Collects the differing bits of all pairs; one unequal pair leaves it nonzero for good.
    unsigned char nDiffer = 0;
    for (size_t i = 0; i < p_strA.size(); ++i)
        nDiffer |= static_cast<unsigned char>(p_strA[i] ^ p_strB[i]);
    return nDiffer == 0;
}

bool isJson(const std::string& p_strType)
{
    // Parameters are cut off: "application/json; charset=utf-8" passes. Without a semicolon find()
    // gives npos and substr() keeps the whole text.
    std::string strMedia = p_strType.substr(0, p_strType.find(';'));
    while (!strMedia.empty() && strMedia.back() == ' ')
        strMedia.pop_back();
    return strMedia == kJson;
}

HttpReply jsonReply(int p_nStatus, const std::string& p_strBody)
{
    return {p_nStatus, kJson, p_strBody + "\n", nullptr};
}

HttpReply errorReply(int p_nStatus, const std::string& p_strMessage)
{
    return jsonReply(p_nStatus, WebApi::errorBody(p_strMessage));
}

}  // namespace

WebServer::WebServer(SimDevice& p_objDevice, int p_nPort)
    : m_objApi(p_objDevice), m_objFeed(m_objApi), m_strToken(randomToken())
{
    HttpSetup stSetup;
    stSetup.strAddress = kLoopback;
    stSetup.nPort = p_nPort;
    stSetup.stLimits.nBodyBytes = kBodyLimit;
    stSetup.vecHeaders = kAnswerHeaders;
    stSetup.fnAnswer = [this](const HttpRequest& p_stRequest) { return answer(p_stRequest); };
    stSetup.fnRefusal = [](int p_nStatus, const std::string& p_strWhy) {
        return errorReply(p_nStatus, p_strWhy);
    };
    try {
        m_pService = std::make_unique<HttpService>(std::move(stSetup));
    } catch (const std::runtime_error& e) {
        throw SimError(e.what());
    }
    // Host and Origin name the port, which is known once it is bound.
    m_nPort = m_pService->port();
    m_strHost = std::string(kLoopback) + ":" + std::to_string(m_nPort);
    m_strOrigin = "http://" + m_strHost;
    try {
        m_pService->start();
    } catch (const std::runtime_error& e) {
        throw SimError(e.what());
    }
}

WebServer::~WebServer()
{
    // The service first: it closes the pages' streams at once and waits
    // only for the answers being made, which may still ask the feed.
    m_pService.reset();
}

std::string WebServer::url() const { return m_strOrigin + "/"; }

std::string WebServer::refusal(const HttpRequest& p_stRequest) const
{
    // A page of another site whose name was made to resolve to 127.0.0.1
    // would be same-origin with itself and could read our answers.
    if (p_stRequest.header("Host") != m_strHost)
        return "this server answers requests for " + m_strHost + " only";
    // Reads need no token, as a browser must load the page before it can know one. A GET route
    // must therefore not change the camera.
    if (p_stRequest.strMethod == "GET" || p_stRequest.strMethod == "HEAD")
        return "";
    // An absent Origin is accepted and left to the token check; one that is present must match
    // exactly, even when empty.
    std::string strOrigin = p_stRequest.header("Origin");
    if (p_stRequest.hasHeader("Origin") && strOrigin != m_strOrigin)
        return "requests from " + shown(strOrigin) + " are refused: only the page of " + m_strOrigin +
               " may change the camera";
    if (!sameText(p_stRequest.header(kTokenHeader), m_strToken))
        return std::string("missing or wrong ") + kTokenHeader + " header: reload the page of " + url();
    return "";
}

bool WebServer::servePage(const HttpRequest& p_stRequest, HttpReply& p_stReply) const
{
    const WebAsset* pAsset = findWebAsset(p_stRequest.strPath);
    if (pAsset == nullptr)
        return false;
    if (p_stRequest.strMethod != "GET" && p_stRequest.strMethod != "HEAD") {
        p_stReply = errorReply(405, shown(p_stRequest.strPath) + " can only be read");
        return true;
    }
    // Works on a copy, so the compiled-in text keeps its mark for the next request. Only the first
    // mark is replaced.
    std::string strText = pAsset->pszText;
    size_t nMark = strText.find(kTokenMark);
    if (nMark != std::string::npos)
        strText.replace(nMark, std::string(kTokenMark).size(), m_strToken);
    p_stReply = {200, std::string(pAsset->pszType) + "; charset=utf-8", strText, nullptr};
    return true;
}

bool WebServer::serveFeed(const HttpRequest& p_stRequest, HttpReply& p_stReply)
{
    if (p_stRequest.strPath != "/api/events")
        return false;
    // HEAD is refused too, unlike for the page's files.
    if (p_stRequest.strMethod != "GET") {
        p_stReply = errorReply(405, shown(p_stRequest.strMethod) + " is not an operation of /api/events");
        return true;
    }
    // A browser that reconnects names the last call it got; a page's first
    // connection, the last call it read from the log.
    std::string strSeen = p_stRequest.header("Last-Event-ID");
    for (const auto& parameter : p_stRequest.vecQuery) {
        if (parameter.first != "since") {
            p_stReply = errorReply(400, "unknown parameter '" + shown(parameter.first) + "'");
            return true;
        }
        // The header wins over the query, and the first nonempty "since" wins over later ones.
        if (strSeen.empty())
            strSeen = parameter.second;
    }
    int64_t nSeen = 0;
    uint64_t nTotal = m_objApi.ispTotal();
    // The digit test turns away signs and blanks before parseInteger checks the range.
    if (!strSeen.empty() && (strSeen.find_first_not_of("0123456789") != std::string::npos ||
                             !parseInteger(strSeen, 0, INT64_MAX, nSeen))) {
        p_stReply = errorReply(400, "the calls seen must be a whole number, not " + shown(strSeen));
        return true;
    }
    // With 40 calls logged, 25 seen resumes after 25, 90 is cut to 40, and nothing seen starts at
    // 40, so only new calls follow.
    uint64_t nFrom = strSeen.empty() ? nTotal : std::min<uint64_t>(static_cast<uint64_t>(nSeen), nTotal);
    p_stReply = {200, "text/event-stream; charset=utf-8", "", m_objFeed.subscribe(nFrom)};
    return true;
}

HttpReply WebServer::answer(const HttpRequest& p_stRequest)
{
    std::string strRefusal = refusal(p_stRequest);
    if (!strRefusal.empty())
        return errorReply(403, strRefusal);
    HttpReply stReply;
    if (servePage(p_stRequest, stReply) || serveFeed(p_stRequest, stReply))
        return stReply;
    if (!p_stRequest.strBody.empty() && !isJson(p_stRequest.header("Content-Type")))
        return errorReply(415, "the body must be application/json");
    try {
        uint64_t nIspBefore = m_objApi.ispTotal();
        ApiReply stApi = m_objApi.call(p_stRequest.strMethod, p_stRequest.strPath, p_stRequest.vecQuery,
                                       p_stRequest.strBody);
        // Every open page, and the shell, learn at once what this one changed
        // (a reading may have asked the ISP too).
        if ((p_stRequest.strMethod != "GET" && p_stRequest.strMethod != "HEAD") ||
            m_objApi.ispTotal() != nIspBefore)
            m_objApi.changes().publish();
        return jsonReply(stApi.nStatus, stApi.strBody);
    } catch (const std::exception& e) {
        return errorReply(500, e.what());
    }
}

}  // namespace vtsim
