#include "WebServer.h"

#include <sys/random.h>

#include <cstdio>

#include <httplib.h>

#include "WebAssets.h"

namespace vtsim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Sent with every answer: nothing is cached, nothing is guessed from the
// bytes, and no other site may frame the page (a click on a framed page
// would carry this page's token).
const std::pair<const char*, const char*> kAnswerHeaders[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
};

std::string randomToken()
{
    unsigned char bytes[16];
    size_t nFilled = 0;
    while (nFilled < sizeof(bytes)) {
        ssize_t nGot = getrandom(bytes + nFilled, sizeof(bytes) - nFilled, 0);
        if (nGot <= 0)
            throw SimError("no random bytes for the page's token");
        nFilled += static_cast<size_t>(nGot);
    }
    std::string strToken;
    for (unsigned char c : bytes) {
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
    if (p_strA.size() != p_strB.size())
        return false;
    unsigned char nDiffer = 0;
    for (size_t i = 0; i < p_strA.size(); ++i)
        nDiffer |= static_cast<unsigned char>(p_strA[i] ^ p_strB[i]);
    return nDiffer == 0;
}

bool isJson(const std::string& p_strType)
{
    std::string strMedia = p_strType.substr(0, p_strType.find(';'));
    while (!strMedia.empty() && strMedia.back() == ' ')
        strMedia.pop_back();
    return strMedia == "application/json";
}

void reply(httplib::Response& p_objResponse, int p_nStatus, const std::string& p_strBody,
           const char* p_pszType)
{
    p_objResponse.status = p_nStatus;
    p_objResponse.set_content(p_strBody + "\n", p_pszType);
}

}  // namespace

WebServer::WebServer(SimDevice& p_objDevice, int p_nPort)
    : m_objApi(p_objDevice), m_pServer(std::make_unique<httplib::Server>()), m_strToken(randomToken())
{
    httplib::Server& objServer = *m_pServer;
    objServer.set_payload_max_length(kBodyLimit);
    // An idle connection of the browser holds a thread only this long,
    // and the server's end waits for it no longer.
    objServer.set_keep_alive_timeout(1);
    httplib::Headers objHeaders;
    for (const auto& header : kAnswerHeaders)
        objHeaders.emplace(header.first, header.second);
    objServer.set_default_headers(objHeaders);
    // Every path and method comes here: routes are looked up in fixed
    // tables, never matched against a pattern or the file system.
    auto fnAnswer = [this](const httplib::Request& p_objRequest, httplib::Response& p_objResponse) {
        answer(p_objRequest, p_objResponse);
    };
    objServer.Get(".*", fnAnswer);
    objServer.Post(".*", fnAnswer);
    objServer.Put(".*", fnAnswer);
    objServer.Patch(".*", fnAnswer);
    objServer.Delete(".*", fnAnswer);
    objServer.Options(".*", fnAnswer);
    // What the library refuses before a handler runs (a body above the
    // limit: 413) gets a JSON error line like every other refusal.
    objServer.set_error_handler([](const httplib::Request&, httplib::Response& p_objResponse) {
        if (!p_objResponse.body.empty())
            return;
        std::string strWhy = p_objResponse.status == 413
                                 ? "the body is larger than " + std::to_string(kBodyLimit) + " bytes"
                                 : "refused (" + std::to_string(p_objResponse.status) + ")";
        reply(p_objResponse, p_objResponse.status, WebApi::errorBody(strWhy), "application/json");
    });

    bool bBound = p_nPort == 0 ? (m_nPort = objServer.bind_to_any_port(kLoopback)) > 0
                               : objServer.bind_to_port(kLoopback, m_nPort = p_nPort);
    if (!bBound)
        throw SimError("cannot serve on " + std::string(kLoopback) + ":" + std::to_string(p_nPort) +
                       (p_nPort == 0 ? "" : " (is the port in use?)"));
    m_strHost = std::string(kLoopback) + ":" + std::to_string(m_nPort);
    m_strOrigin = "http://" + m_strHost;
    m_objThread = std::thread([this] { m_pServer->listen_after_bind(); });
}

WebServer::~WebServer()
{
    m_pServer->stop();
    if (m_objThread.joinable())
        m_objThread.join();
}

std::string WebServer::url() const { return m_strOrigin + "/"; }

std::string WebServer::refusal(const httplib::Request& p_objRequest) const
{
    // A page of another site whose name was made to resolve to 127.0.0.1
    // would be same-origin with itself and could read our answers.
    if (p_objRequest.get_header_value("Host") != m_strHost)
        return "this server answers requests for " + m_strHost + " only";
    if (p_objRequest.method == "GET" || p_objRequest.method == "HEAD")
        return "";
    std::string strOrigin = p_objRequest.get_header_value("Origin");
    if (p_objRequest.has_header("Origin") && strOrigin != m_strOrigin)
        return "requests from " + strOrigin + " are refused: only the page of " + m_strOrigin +
               " may change the camera";
    if (!sameText(p_objRequest.get_header_value(kTokenHeader), m_strToken))
        return std::string("missing or wrong ") + kTokenHeader + " header: reload the page of " + url();
    return "";
}

bool WebServer::servePage(const httplib::Request& p_objRequest, httplib::Response& p_objResponse) const
{
    const WebAsset* pAsset = findWebAsset(p_objRequest.path);
    if (pAsset == nullptr)
        return false;
    if (p_objRequest.method != "GET" && p_objRequest.method != "HEAD") {
        reply(p_objResponse, 405, WebApi::errorBody(p_objRequest.path + " can only be read"),
              "application/json");
        return true;
    }
    std::string strText = pAsset->pszText;
    size_t nMark = strText.find(kTokenMark);
    if (nMark != std::string::npos)
        strText.replace(nMark, std::string(kTokenMark).size(), m_strToken);
    p_objResponse.status = 200;
    p_objResponse.set_content(strText, std::string(pAsset->pszType) + "; charset=utf-8");
    return true;
}

void WebServer::answer(const httplib::Request& p_objRequest, httplib::Response& p_objResponse)
{
    std::string strRefusal = refusal(p_objRequest);
    if (!strRefusal.empty()) {
        reply(p_objResponse, 403, WebApi::errorBody(strRefusal), "application/json");
        return;
    }
    if (servePage(p_objRequest, p_objResponse))
        return;
    if (!p_objRequest.body.empty() && !isJson(p_objRequest.get_header_value("Content-Type"))) {
        reply(p_objResponse, 415, WebApi::errorBody("the body must be application/json"), "application/json");
        return;
    }
    ApiQuery vecQuery(p_objRequest.params.begin(), p_objRequest.params.end());
    ApiReply stReply;
    try {
        stReply = m_objApi.call(p_objRequest.method, p_objRequest.path, vecQuery, p_objRequest.body);
    } catch (const std::exception& e) {
        stReply = {500, WebApi::errorBody(e.what())};
    }
    reply(p_objResponse, stReply.nStatus, stReply.strBody, "application/json");
}

}  // namespace vtsim
