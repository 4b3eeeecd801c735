// The settings page's server and JSON API over real HTTP on the loopback
// interface, without a browser: who may change the camera, how every field
// is checked, and that the page's changes reach the ISP, the value store
// and the scheme files. One device for the whole program: the library's
// state is process-wide.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "DeviceSandbox.h"
#include "FolderFault.h"
#include "HttpClient.h"
#include "RuntimeControl.h"
#include "SimDevice.h"
#include "TestDevice.h"
#include "WebServer.h"

namespace {

using nlohmann::json;

// Request bodies in the tests spell this key as the literal 34, so the constant and those texts
// must change together. The page's slider for it runs from 0 to 100 with factory value 50.
constexpr u32 kBrightness = 34;

// All tests share one device and one server, so a test meets whatever values, scheme and mode the
// one before it left. For that reason tests compare with values they read themselves, and those
// that switch the scheme or the mode go back to scheme 0 and automatic mode at their end.
class WebApiTest : public testing::Test {
protected:
    // The suite owns both objects through raw static pointers: release() takes the device out of
    // its smart pointer, and TearDownTestSuite deletes it. Port 0 leaves the choice of a free port
    // to the system, so requests must ask port() for the real one.
    static void SetUpTestSuite()
    {
        s_pDevice = simtest::startDevice().release();
        s_pServer = new vtsim::WebServer(*s_pDevice, 0);
    }

    // The server was built on a reference to the device, so it has to go first; the other order
    // would leave it holding a dead device.
    static void TearDownTestSuite()
    {
        delete s_pServer;
        delete s_pDevice;
    }

    // What one request brought back, with the parts most tests look at pulled out of the full HTTP
    // answer.
    struct Answer {
        int nStatus = 0;
        std::string strBody;
        std::string strType;
        // Filled only when the content type is exactly application/json. For the page and its
        // script it stays null, and a body that does not parse gives nlohmann's discarded value
        // instead of an exception.
        json objJson;
        simtest::HttpAnswer stHttp;  // the whole answer, headers too
    };

    // A request as a browser on the page sends it, unless the caller's
    // headers replace those (an empty value removes one).
    static Answer send(const std::string& p_strMethod, const std::string& p_strPath,
                       const std::string& p_strBody = "", const vtsim::HttpFields& p_vecHeaders = {})
    {
        std::string strPort = std::to_string(s_pServer->port());
        // The server judges a request by these three headers. The defaults make it acceptable, so
        // a test that overrides one of them knows which one caused the refusal.
        vtsim::HttpFields vecHeaders = {{"Host", "127.0.0.1:" + strPort},
                                        {"Origin", "http://127.0.0.1:" + strPort},
                                        {vtsim::WebServer::kTokenHeader, s_pServer->token()}};
        // A request without a body carries no content type. A POST has to bring one, which is why
        // post() sends at least an empty object.
        if (!p_strBody.empty())
            vecHeaders.emplace_back("Content-Type", "application/json");
        // The caller's header takes the place of the default with the same name. Names are
        // compared as written, so a header spelled with other capitals would be sent beside the
        // default, not instead of it.
        for (const auto& header : p_vecHeaders) {
            auto it = std::find_if(vecHeaders.begin(), vecHeaders.end(),
                                   [&](const auto& p_stHeader) { return p_stHeader.first == header.first; });
            if (it != vecHeaders.end())
                vecHeaders.erase(it);
            vecHeaders.push_back(header);
        }
        // This runs after the merge on purpose: an empty value first pushes out the default and is
        // then dropped itself. {kTokenHeader, ""} therefore sends no token header at all, not an
        // empty one.
        vecHeaders.erase(std::remove_if(vecHeaders.begin(), vecHeaders.end(),
                                        [](const auto& p_stHeader) { return p_stHeader.second.empty(); }),
                         vecHeaders.end());
        simtest::HttpAnswer stHttp =
            simtest::httpSend(s_pServer->port(), p_strMethod, p_strPath, vecHeaders, p_strBody);
        Answer stAnswer;
        stAnswer.nStatus = stHttp.nStatus;
        stAnswer.strBody = stHttp.strBody;
        stAnswer.strType = stHttp.header("Content-Type");
        stAnswer.stHttp = stHttp;
        if (stAnswer.strType == "application/json")
            stAnswer.objJson = json::parse(stAnswer.strBody, nullptr, false);
        return stAnswer;
    }

    static Answer get(const std::string& p_strPath) { return send("GET", p_strPath); }
    // Operations without fields, such as flush and revert, still expect a JSON object, hence the
    // default body.
    static Answer post(const std::string& p_strPath, const std::string& p_strBody = "{}")
    {
        return send("POST", p_strPath, p_strBody);
    }

    // Reads the value through the API, so it shows what the page would show, and searches the list
    // by key. ADD_FAILURE is used because the ASSERT macros cannot return from a function with a
    // result; the -1 that follows lies outside the brightness range and cannot pass for a real
    // value.
    static int32_t stored(u32 p_nKey)
    {
        Answer stAll = get("/api/parameters");
        for (const json& objRecord : stAll.objJson["parameters"])
            if (objRecord["key"] == p_nKey)
                return objRecord["value"];
        ADD_FAILURE() << "key " << p_nKey << " is not in the current scheme";
        return -1;
    }

    // The number of ISP calls logged so far. Tests take it as a mark before they act and hand it
    // to ispCallsAfter, which then shows only what the action caused: after mark n, the first call
    // has seq n + 1.
    static uint64_t ispTotal() { return get("/api/isp/log?since=0").objJson["total"]; }

    // The ISP calls after call number p_nSince.
    static json ispCallsAfter(uint64_t p_nSince)
    {
        return get("/api/isp/log?since=" + std::to_string(p_nSince)).objJson["calls"];
    }

    // Static because gtest runs the suite's set-up and tear-down without a fixture object, while
    // each test gets a fixture of its own.
    static vtsim::SimDevice* s_pDevice;
    static vtsim::WebServer* s_pServer;
};

vtsim::SimDevice* WebApiTest::s_pDevice = nullptr;
vtsim::WebServer* WebApiTest::s_pServer = nullptr;

// A refusal is one line of JSON naming what was wrong.
void expectError(const char* p_pszCase, int p_nStatus, const std::string& p_strPart, int p_nGot,
                 const std::string& p_strBody)
{
    // EXPECT lets the checks of the body go on after a wrong status, so one run shows both. The
    // ASSERTs below leave only this function, and the caller's loop goes on with its next case.
    EXPECT_EQ(p_nStatus, p_nGot) << p_pszCase << ": " << p_strBody;
    // This must come before the newline check: for an empty body, find gives npos and size() - 1
    // wraps round to the same number, so the check would pass.
    ASSERT_FALSE(p_strBody.empty()) << p_pszCase;
    // The first newline has to be the last byte. A second line moves it forward and a missing
    // newline gives npos; both fail.
    EXPECT_EQ(p_strBody.find('\n'), p_strBody.size() - 1) << p_pszCase << ": not one line: " << p_strBody;
    json objError = json::parse(p_strBody, nullptr, false);
    // The order of the conditions matters: the member is looked up only once the value is known to
    // be an object, and the size is taken before operator[] could add a missing "error" to it.
    ASSERT_TRUE(objError.is_object() && objError.size() == 1 && objError["error"].is_string())
        << p_pszCase << ": " << p_strBody;
    EXPECT_NE(std::string::npos, objError["error"].get<std::string>().find(p_strPart))
        << p_pszCase << ": " << p_strBody;
    // Some cases send thousands of letters as a name or a value; the limit makes sure the message
    // quotes a shortened form of them.
    EXPECT_LT(p_strBody.size(), 300u) << p_pszCase << ": an error that echoes the request whole";
}

// Each case starts from the request send() would make and spoils its headers, with a method and
// path to match. Reading is covered too: a foreign Host is refused for GET and for the page
// itself, not just for changes.
TEST_F(WebApiTest, OnlyThePageOfThisServerMayChangeTheCamera)
{
    // Host has to match this text exactly. Even localhost with the right port is refused, although
    // it reaches the same server.
    std::string strHost = "127.0.0.1:" + std::to_string(s_pServer->port());
    const struct {
        const char* pszCase;
        const char* pszMethod;
        const char* pszPath;
        // Merged over the defaults by send(), so a case lists only what differs from an accepted
        // request.
        vtsim::HttpFields vecHeaders;
        int nStatus;
        // A part of the expected message, not the whole of it; expectError searches for it.
        std::string strError;
    } kCases[] = {
        {"no token", "POST", "/api/parameter", {{vtsim::WebServer::kTokenHeader, ""}}, 403, "X-Vtsim-Token"},
        {"a wrong token",
         "POST",
         "/api/parameter",
         {{vtsim::WebServer::kTokenHeader, std::string(32, '0')}},
         403,
         "X-Vtsim-Token"},
        {"the token's first half",
         "POST",
         "/api/parameter",
         {{vtsim::WebServer::kTokenHeader, s_pServer->token().substr(0, 16)}},
         403,
         "X-Vtsim-Token"},
        {"another site",
         "POST",
         "/api/parameter",
         {{"Origin", "http://evil.example"}},
         403,
         "requests from http://evil.example are refused"},
        {"a page of the same host on another port",
         "POST",
         "/api/parameter",
         {{"Origin", "http://127.0.0.1:1"}},
         403,
         "refused"},
        {"a sandboxed frame", "POST", "/api/parameter", {{"Origin", "null"}}, 403, "refused"},
        {"another name for this machine",
         "POST",
         "/api/parameter",
         {{"Host", "localhost:" + std::to_string(s_pServer->port())}},
         403,
         "answers requests for " + strHost + " only"},
        {"a name made to resolve here, reading",
         "GET",
         "/api/parameters",
         {{"Host", "evil.example"}},
         403,
         "only"},
        {"a name made to resolve here, the page", "GET", "/", {{"Host", "evil.example:80"}}, 403, "only"},
        {"the form of another site",
         "POST",
         "/api/parameter",
         {{"Origin", "http://evil.example"},
          {"Content-Type", "text/plain"},
          {vtsim::WebServer::kTokenHeader, ""}},
         403,
         "refused"},
        {"a preflight of another site",
         "OPTIONS",
         "/api/parameter",
         {{"Origin", "http://evil.example"}},
         403,
         "refused"},
    };
    // The mark and the brightness are taken before the first refused request, so the checks after
    // the loop cover all the cases together.
    uint64_t nBefore = ispTotal();
    int32_t nBrightness = stored(kBrightness);
    for (const auto& c : kCases) {
        // The body is a valid change, 99 being within 0..100, so nothing but the headers can be
        // the reason for a refusal.
        Answer stAnswer = send(c.pszMethod, c.pszPath, "{\"key\":34,\"value\":99}", c.vecHeaders);
        expectError(c.pszCase, c.nStatus, c.strError, stAnswer.nStatus, stAnswer.strBody);
    }
    // Compared with the value read above and not with a constant, since other tests change the
    // brightness as well.
    EXPECT_EQ(nBrightness, stored(kBrightness));
    // Only SET calls count as a failure. A call with another option changes nothing in the ISP,
    // and the test lets it pass.
    for (const json& objCall : ispCallsAfter(nBefore))
        EXPECT_NE("SET", objCall["option"]) << "a refused request reached the ISP: " << objCall.dump();
}

// These requests have the right Host, Origin and token, so they get past the checks of the sender
// and are judged by content: JSON form first, then fields, types and ranges, along with queries,
// methods and paths. The messages are part of the contract: they name the field, the value
// received and what would be accepted.
TEST_F(WebApiTest, EveryFieldIsCheckedBeforeTheDeviceIsAsked)
{
    // Some numbers sit right at a border. 4294967296 is 2^32, the first value beyond 32 bits.
    // 18446744073709551616 is 2^64, which fits no integer type, so the parser makes it a
    // floating-point number and the refusal speaks of a whole number. In the nesting case the
    // object is level 1 and four arrays follow, which makes five.
    const struct {
        const char* pszCase;
        const char* pszMethod;
        const char* pszPath;
        // A std::string because one case holds a NUL byte. Its explicit length of 34 is 21 bytes
        // of complete JSON, the NUL at offset 21 and 12 bytes more; built from the plain literal,
        // the text would end at the NUL and the case would be a valid request.
        std::string strBody;
        int nStatus;
        // Long input is quoted up to 80 characters and then "...". For a text value the opening
        // quote counts, hence 79 letters A; a field name is cut without its quote, hence 80
        // letters f.
        std::string strError;
    } kCases[] = {
        {"not JSON", "POST", "/api/parameter", "{key:34}", 400, "the body is not JSON (at byte 2)"},
        {"not an object", "POST", "/api/parameter", "[34,60]", 400, "must be a JSON object, not array"},
        {"an unknown field", "POST", "/api/parameter", R"({"key":34,"value":60,"cache":false})", 400,
         "unknown field 'cache'"},
        {"a missing value", "POST", "/api/parameter", R"({"key":34})", 400, "missing field 'value'"},
        {"a missing key", "POST", "/api/parameter", R"({"value":60})", 400, "missing field 'key'"},
        {"a value as text", "POST", "/api/parameter", R"({"key":34,"value":"60"})", 400,
         "field 'value' must be a whole number, not \"60\""},
        {"a fraction", "POST", "/api/parameter", R"({"key":34,"value":60.5})", 400, "must be a whole number"},
        {"true for 1", "POST", "/api/parameter", R"({"key":34,"value":true})", 400, "must be a whole number"},
        {"null", "POST", "/api/parameter", R"({"key":34,"value":null})", 400, "must be a whole number"},
        {"beyond 32 bits", "POST", "/api/parameter", R"({"key":34,"value":4294967296})", 400,
         "field 'value' is 4294967296, outside 32 bits"},
        {"beyond 64 bits", "POST", "/api/parameter", R"({"key":34,"value":18446744073709551616})", 400,
         "must be a whole number"},
        {"above the slider", "POST", "/api/parameter", R"({"key":34,"value":101})", 400,
         "value 101 is outside the range of KEY_BRIGHTNESS: 0..100"},
        {"below the slider", "POST", "/api/parameter", R"({"key":34,"value":-1})", 400, "0..100"},
        {"a choice the ISP cut", "POST", "/api/parameter", R"({"key":65,"value":48})", 400,
         "value 48 is not a choice of KEY_MAX_GAIN (12 12dB, 18 18dB, 24 24dB, 30 30dB, 36 36dB, 42 42dB)"},
        {"an hour past the window's limit", "POST", "/api/parameter", R"({"key":8001,"value":24})", 400,
         "KEY_SCHEME_START_HOUR: 0..23"},
        {"an offset past its present maximum", "POST", "/api/parameter", R"({"key":2436,"value":33})", 400,
         "value 33 is outside the range of KEY_CAP_OFF_ADJ_H_CUR: 0..32"},
        {"a key of no parameter", "POST", "/api/parameter", R"({"key":9999,"value":1})", 400,
         "key 9999 is not a parameter of the settings page"},
        {"a negative key", "POST", "/api/parameter", R"({"key":-34,"value":1})", 400, "field 'key' is -34"},
        {"a scheme that does not exist", "POST", "/api/scheme", R"({"scheme":5})", 400,
         "field 'scheme' is 5, outside 0..4 (the user schemes 0..3, 4 the factory default)"},
        {"scheme -1", "POST", "/api/scheme", R"({"scheme":-1})", 400, "outside 0..4"},
        {"mode 2", "POST", "/api/mode", R"({"mode":2})", 400,
         "field 'mode' is 2, outside 0 (manual) or 1 (automatic)"},
        {"a mode by name", "POST", "/api/mode", R"({"mode":"auto"})", 400, "must be a whole number"},
        {"a field flush does not take", "POST", "/api/flush", R"({"scheme":1})", 400,
         "unknown field 'scheme'"},
        {"a file to save to", "POST", "/api/flush", R"({"file":"/etc/passwd"})", 400, "unknown field 'file'"},
        {"a number beyond any type", "POST", "/api/parameter", R"({"key":34,"value":1e999})", 400,
         "the body holds a number out of range: 1e999"},
        {"a NUL and more after a whole body", "POST", "/api/parameter",
         std::string("{\"key\":34,\"value\":60}\0{\"key\":2384}", 34), 400,
         "the body holds a NUL byte (at byte 21)"},
        {"a field twice", "POST", "/api/parameter", R"({"key":34,"key":2384,"value":1})", 400,
         "the body names field 'key' twice"},
        {"a field twice further in", "POST", "/api/parameter", R"({"key":34,"value":[{"a":1,"a":2}]})", 400,
         "names field 'a' twice"},
        {"2000 arrays in one another", "POST", "/api/parameter",
         std::string(2000, '[') + std::string(2000, ']'), 400, "the body nests deeper than 4 levels"},
        {"a value five levels in", "POST", "/api/parameter", R"({"key":34,"value":[[[[1]]]]})", 400,
         "nests deeper than 4 levels"},
        {"a value of 3000 letters", "POST", "/api/parameter",
         "{\"key\":34,\"value\":\"" + std::string(3000, 'A') + "\"}", 400,
         "must be a whole number, not \"" + std::string(79, 'A') + "..."},
        {"a field name of 3000 letters", "POST", "/api/parameter", "{\"" + std::string(3000, 'f') + "\":1}",
         400, "unknown field '" + std::string(80, 'f') + "...'"},
        {"a log position twice", "GET", "/api/isp/log?since=1&since=2", "", 400,
         "parameter 'since' is given twice"},
        {"control bytes in a path", "GET", "/%1b[2J%00x", "", 404, "nothing is served at /\\x1b[2J"},
        {"a body above the limit", "POST", "/api/parameter",
         "{\"key\":34,\"value\":60,\"pad\":\"" + std::string(vtsim::WebServer::kBodyLimit, 'x') + "\"}", 413,
         "the body is larger than 4096 bytes"},
        {"a log position as text", "GET", "/api/isp/log?since=abc", "", 400,
         "parameter 'since' must be a whole number, not \"abc\""},
        {"a log position in hexadecimal", "GET", "/api/isp/log?since=0x10", "", 400,
         "must be a whole number"},
        {"a negative log position", "GET", "/api/isp/log?since=-1", "", 400, "parameter 'since' is -1"},
        {"an unknown query", "GET", "/api/status?verbose=1", "", 400, "unknown parameter 'verbose'"},
        {"a path to a file", "GET", "/api/style?file=/etc/passwd", "", 400, "unknown parameter 'file'"},
        {"a key the table lacks", "GET", "/api/parameter?key=9999", "", 400, "unknown key 9999"},
        {"no key", "GET", "/api/parameter", "", 400, "missing parameter 'key'"},
        {"an operation read", "GET", "/api/flush", "", 405, "GET is not an operation of /api/flush"},
        {"a reading posted", "POST", "/api/status", "{}", 405, "POST is not an operation of /api/status"},
        {"a file of the machine", "GET", "/etc/passwd", "", 404, "nothing is served at /etc/passwd"},
        {"a way out of the page", "GET", "/../../etc/passwd", "", 404, "nothing is served"},
        {"the page by its file name", "GET", "/index.html", "", 404, "nothing is served at /index.html"},
        {"the page's files are not written", "POST", "/app.js", "{}", 405, "/app.js can only be read"},
    };
    // Taken before the loop, as in the test of the headers: one comparison at the end covers every
    // case.
    uint64_t nBefore = ispTotal();
    int32_t nBrightness = stored(kBrightness);
    for (const auto& c : kCases) {
        // Cases with an empty body go out without a content type, as a browser's GET does.
        Answer stAnswer = send(c.pszMethod, c.pszPath, c.strBody);
        expectError(c.pszCase, c.nStatus, c.strError, stAnswer.nStatus, stAnswer.strBody);
    }
    EXPECT_EQ(nBrightness, stored(kBrightness));
    for (const json& objCall : ispCallsAfter(nBefore))
        EXPECT_NE("SET", objCall["option"]) << "a refused request reached the ISP: " << objCall.dump();

    // Kept out of the table because it needs a header of its own. The body is a valid change, so
    // only the content type can be refused, and it has its own status, 415.
    Answer stText =
        send("POST", "/api/parameter", R"({"key":34,"value":60})", {{"Content-Type", "text/plain"}});
    expectError("a body that is not application/json", 415, "application/json", stText.nStatus,
                stText.strBody);
}

// These requests are malformed or oversized as HTTP, which send() cannot produce, so the bytes are
// written to the connection directly. They carry no Host header or token, and the expected answers
// speak of the request's form, not of the sender.
TEST_F(WebApiTest, TheServersOwnRefusalsAreJsonLinesToo)
{
    // Builds ?a0&a1 and so on up to &a299. The names all differ, so the refusal is about their
    // number, 300 against a limit of 64, and not about a parameter given twice.
    std::string strArguments;
    for (int i = 0; i < 300; ++i)
        strArguments += (i == 0 ? "?a" : "&a") + std::to_string(i);
    const struct {
        const char* pszCase;
        // The raw bytes as sent, with the blank line that ends the headers. In the 16 KiB case the
        // value alone fills the 16384 bytes, and the rest of the request takes it over the limit.
        std::string strRequest;
        int nStatus;
        std::string strError;
    } kCases[] = {
        {"300 query parameters", "GET /api/status" + strArguments + " HTTP/1.1\r\n\r\n", 414,
         "the query has more than 64 parameters"},
        {"a length that is no number", "POST /api/flush HTTP/1.1\r\nContent-Length: 2x\r\n\r\n{}", 400,
         "Content-Length must be a decimal number"},
        {"headers just beyond 16 KiB",
         "GET /api/status HTTP/1.1\r\nX-A: " + std::string(16384, 'a') + "\r\n\r\n", 431,
         "larger than 16384 bytes"},
        {"a version to come", "GET /api/status HTTP/3.0\r\n\r\n", 505, "HTTP/3.0 is not served"},
        {"no request at all", "\x16\x03\x01 hello\r\n\r\n", 400, "does not begin with a method"},
    };
    for (const auto& c : kCases) {
        // A new connection for each case, so that nothing left over from one broken request can be
        // taken for the start of the next.
        simtest::HttpConnection objConnection(s_pServer->port());
        objConnection.write(c.strRequest);
        simtest::HttpAnswer stAnswer = objConnection.read(5);
        // Checked here because expectError sees only the status and the body.
        EXPECT_EQ("application/json", stAnswer.header("Content-Type")) << c.pszCase;
        expectError(c.pszCase, c.nStatus, c.strError, stAnswer.nStatus, stAnswer.strBody);
    }
}

TEST_F(WebApiTest, TheStyleIsTheAdaptedOneAsTabsOfControls)
{
    Answer stStyle = get("/api/style");
    ASSERT_EQ(200, stStyle.nStatus) << stStyle.strBody;
    // The order is compared as well as the names. The lookups by position further down rely on it:
    // tab 4 is daynight and tab 10 is lenscal.
    std::vector<std::string> vecTabs;
    for (const json& objTab : stStyle.objJson["tabs"])
        vecTabs.push_back(objTab["key"]);
    // The shipped style as the S2M module's variants leave it.
    EXPECT_EQ((std::vector<std::string>{"scheme", "image", "exposure", "whitebalance", "daynight", "irlight",
                                        "noise", "wdr", "enhance", "lens", "lenscal", "offset", "video"}),
              vecTabs);
    // Finds a control by key in whichever tab holds it. The default 0 is needed because controls
    // such as links have no key; a key that is not found gives a null value, which fails the
    // comparisons that follow.
    auto control = [&](u32 p_nKey) {
        for (const json& objTab : stStyle.objJson["tabs"])
            for (const json& objControl : objTab["controls"])
                if (objControl.value("key", 0u) == p_nKey)
                    return objControl;
        return json();
    };
    // The whole object is compared, so a field added to or missing from the control's description
    // fails as well.
    EXPECT_EQ(json::parse(R"({"element":"Param","name":"IDS_BRIGHTNESS","label":"Brightness","key":34,
                              "keyName":"KEY_BRIGHTNESS","type":"slider","factory":50,"min":0,"max":100})"),
              control(kBrightness));
    std::vector<int> vecGains;
    json objGain = control(65);
    for (const json& objItem : objGain["items"])
        vecGains.push_back(objItem["value"]);
    // The refusal of value 48 for key 65 names these same six choices, so the page offers just
    // what the API takes.
    EXPECT_EQ((std::vector<int>{12, 18, 24, 30, 36, 42}), vecGains) << "48 dB is not the S2M's";
    EXPECT_EQ("Day to night threshold", control(145)["label"]);
    EXPECT_EQ("Iris P", control(80)["items"][2]["label"]);
    EXPECT_EQ("Day/night", stStyle.objJson["tabs"][4]["label"]);
    // The limits of this control are themselves parameters, so its range can move at run time.
    // That is why the API refuses an offset against the present maximum, not against a fixed
    // number in the style.
    EXPECT_EQ(json::parse(R"({"min":2434,"max":2435,"step":2433})"), control(2436)["limitKeys"]);
    const json& objLensCal = stStyle.objJson["tabs"][10]["controls"];
    // The size is asserted first because indexing a const JSON array past its end is undefined.
    ASSERT_EQ(2u, objLensCal.size());
    EXPECT_EQ(json::parse(
                  R"({"element":"Link","name":"IDS_LENS_CALIBRATE","label":"Lens calibrate",
                "attributes":{"page":"lens_calibration.html"}})"),
              objLensCal[0]);

    // The XML has to be the very text the device holds, character for character.
    Answer stXml = get("/api/style/xml");
    EXPECT_EQ(s_pDevice->texts().uiStyle(), stXml.objJson["xml"]);
}

TEST_F(WebApiTest, ThePageCarriesTheRunsToken)
{
    Answer stPage = get("/");
    ASSERT_EQ(200, stPage.nStatus);
    EXPECT_EQ("text/html; charset=utf-8", stPage.strType);
    // The page's script gets the token from this tag. Without it the page's own POSTs would be
    // refused with 403, like those of the cases without a token.
    EXPECT_NE(std::string::npos,
              stPage.strBody.find("<meta name=\"vtsim-token\" content=\"" + s_pServer->token() + "\">"));
    // The test of wrong tokens relies on this length: its 32 zeros have the right size and a wrong
    // content, and its first half is 16 characters.
    EXPECT_EQ(32u, s_pServer->token().size());
    for (const char* pszFile : {"/app.js", "/app.css"})
        EXPECT_EQ(200, get(pszFile).nStatus) << pszFile;
    EXPECT_EQ("DENY", stPage.stHttp.header("X-Frame-Options")) << "no other site may frame the page";
    // Compressing costs a browser on this machine more time than it saves.
    Answer stScript = send("GET", "/app.js", "", {{"Accept-Encoding", "br, gzip"}});
    EXPECT_EQ("", stScript.stHttp.header("Content-Encoding"));
    // A line of the script in plain text shows that the body itself is not compressed, whatever
    // the headers say.
    EXPECT_NE(std::string::npos, stScript.strBody.find("'use strict';"));
    // The page carries a token, so a copy kept by the browser could later present one that the
    // running server does not accept.
    EXPECT_EQ("no-store", stPage.stHttp.header("Cache-Control"));
}

// Follows one value all the way: the POST sends it to the ISP and puts it into the store at once,
// while the scheme's file changes only with flush.
TEST_F(WebApiTest, AChangeReachesTheIspTheStoreAndOnFlushTheFile)
{
    // A precondition of the rest: with the factory default scheme current, the answer would say
    // "stored":false and flush would have no file.
    ASSERT_EQ(0, get("/api/status").objJson["scheme"]) << "scheme 0 holds the whole day after a first start";
    uint64_t nBefore = ispTotal();
    Answer stSet = post("/api/parameter", R"({"key":34,"value":61})");
    ASSERT_EQ(200, stSet.nStatus) << stSet.strBody;
    EXPECT_EQ(json::parse(R"({"key":34,"value":61,"scheme":0,"stored":true})"), stSet.objJson);

    json objCalls = ispCallsAfter(nBefore);
    // One change must cause exactly one call. Stopping here also protects the lookups of element 0
    // below.
    ASSERT_EQ(1u, objCalls.size()) << objCalls.dump();
    EXPECT_EQ(json::parse(
                  R"({"cmd":34,"name":"KEY_BRIGHTNESS","option":"SET","sent":"61","answer":"","result":0})"),
              json({{"cmd", objCalls[0]["cmd"]},
                    {"name", objCalls[0]["name"]},
                    {"option", objCalls[0]["option"]},
                    {"sent", objCalls[0]["sent"]},
                    {"answer", objCalls[0]["answer"]},
                    {"result", objCalls[0]["result"]}}));
    // Numbers in the log go up by one, so the first call after the mark has the next number. The
    // page's feed depends on this when it comes back and asks for later calls.
    EXPECT_EQ(nBefore + 1, objCalls[0]["seq"]);
    EXPECT_EQ(61, stored(kBrightness));
    Answer stOne = get("/api/parameter?key=34");
    EXPECT_EQ(json::parse(R"({"key":34,"value":61,"stored":true})"), stOne.objJson);

    EXPECT_NE(61u, vtsim::readSchemeFile(vtsim::schemeFile(0))[5].value) << "nothing is saved before flush";
    Answer stFlush = post("/api/flush");
    ASSERT_EQ(200, stFlush.nStatus) << stFlush.strBody;
    EXPECT_EQ(json::parse(R"({"scheme":0,"file":"/mnt/mtd/code/config_file/sensor0.cfg"})"), stFlush.objJson);
    // Without this flag, a file that lacks the key would pass, since the comparison inside the
    // loop would never run.
    bool bFound = false;
    for (const KeyVal& stRecord : vtsim::readSchemeFile(vtsim::schemeFile(0)))
        if (stRecord.key == kBrightness) {
            EXPECT_EQ(61u, stRecord.value);
            bFound = true;
        }
    EXPECT_TRUE(bFound);

    // The same value again is known to the ISP: the cache sends nothing.
    uint64_t nAfter = ispTotal();
    // The repeated change is still answered with 200; only the empty log shows that it went no
    // further than the cache.
    ASSERT_EQ(200, post("/api/parameter", R"({"key":34,"value":61})").nStatus);
    EXPECT_TRUE(ispCallsAfter(nAfter).empty());
}

TEST_F(WebApiTest, SchemesModesAndWhatTheDeviceRefuses)
{
    // Manual mode first, so that the clock does not choose another scheme while the test switches
    // by hand.
    ASSERT_EQ(200, post("/api/mode", R"({"mode":0})").nStatus);
    EXPECT_EQ(0, get("/api/status").objJson["mode"]);
    Answer stScheme = post("/api/scheme", R"({"scheme":4})");
    ASSERT_EQ(200, stScheme.nStatus) << stScheme.strBody;
    EXPECT_EQ(4, get("/api/status").objJson["scheme"]);
    // Flush on the factory default succeeds without writing: the answer is 200 material with a
    // null file, not an error.
    EXPECT_EQ(json::parse(R"({"scheme":4,"file":null})"), post("/api/flush").objJson)
        << "the default has no file";
    Answer stApplied = post("/api/parameter", R"({"key":34,"value":70})");
    // The value is applied but not kept: "stored" is false, and a read afterwards still gives the
    // factory's 50.
    EXPECT_EQ(json::parse(R"({"key":34,"value":70,"scheme":4,"stored":false})"), stApplied.objJson);
    EXPECT_EQ(50, stored(kBrightness)) << "the factory default scheme stores nothing";

    // A window that ends before it starts is refused by flush: 409, and the
    // file keeps what it had; revert brings the saved window back.
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":1})").nStatus);
    // The records as the file holds them now, to show later that the refused flush left them alone
    // and that revert brings them back.
    std::vector<KeyVal> vecSaved = vtsim::readSchemeFile(vtsim::schemeFile(1));
    // Start hour 20 and then end hour 18. Each is within its own range and is accepted alone; only
    // flush judges the window as a whole and finds it inverted.
    ASSERT_EQ(200, post("/api/parameter", R"({"key":8001,"value":20})").nStatus);
    ASSERT_EQ(200, post("/api/parameter", R"({"key":8003,"value":18})").nStatus);
    Answer stRefused = post("/api/flush");
    // The device's own code, 507, appears in the text, while the HTTP status is 409: the request
    // was in order, but the present state does not allow it.
    expectError("an inverted window", 409, "refused (507): the window of scheme 1 is invalid",
                stRefused.nStatus, stRefused.strBody);
    EXPECT_EQ(vecSaved.size(), vtsim::readSchemeFile(vtsim::schemeFile(1)).size());
    EXPECT_EQ(vecSaved[1].value, vtsim::readSchemeFile(vtsim::schemeFile(1))[1].value);
    EXPECT_EQ(json::parse(R"({"scheme":1,"file":"/mnt/mtd/code/config_file/sensor1.cfg"})"),
              post("/api/revert").objJson);
    // Record 1 of the file is the start hour, key 8001, so this shows that revert replaced the 20
    // in memory by the saved value.
    EXPECT_EQ(static_cast<int32_t>(vecSaved[1].value), stored(8001));

    // Back to the state the other tests expect. The scheme is chosen while the mode is still
    // manual.
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":0})").nStatus);
    ASSERT_EQ(200, post("/api/mode", R"({"mode":1})").nStatus);
    json objStatus = get("/api/status").objJson;
    EXPECT_EQ(1, objStatus["mode"]);
    EXPECT_EQ(0, objStatus["scheme"]);
    // Counts the user schemes 0..3; the factory default, number 4, is not among them.
    EXPECT_EQ(4u, objStatus["schemeSum"]);
    EXPECT_EQ(true, objStatus["running"]);
    // Only the length is checked, since the time itself moves on.
    EXPECT_EQ(19u, objStatus["deviceTime"].get<std::string>().size()) << objStatus.dump();
}

// The page's feed as a browser reads it: the events, each with its data.
class Feed {
public:
    // Asks for the event stream and returns without reading. p_strQuery may name the last ISP call
    // already known, as in "?since=12", to have the later ones sent again.
    explicit Feed(int p_nPort, const std::string& p_strQuery = "") : m_objConnection(p_nPort)
    {
        m_objConnection.write(simtest::requestText(p_nPort, "GET", "/api/events" + p_strQuery));
    }

    // The newest data of event p_strEvent for which p_fnWanted holds, within p_dSeconds.
    json waitFor(const std::string& p_strEvent, const std::function<bool(const json&)>& p_fnWanted,
                 double p_dSeconds = 2)
    {
        // The steady clock is used so that a change of the system's time cannot stretch or cut the
        // wait.
        auto objEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_dSeconds);
        while (std::chrono::steady_clock::now() < objEnd) {
            // Read in short pieces, so that the deadline is looked at even when the server sends
            // nothing. The text is added to what is already there, because an event may arrive in
            // parts.
            m_strText += m_objConnection.readSome(0.05);
            // A blank line ends an event. Whatever follows the last one is incomplete and stays in
            // the buffer for the next read.
            for (size_t nEnd; (nEnd = m_strText.find("\n\n")) != std::string::npos;) {
                std::string strEvent = m_strText.substr(0, nEnd);
                // An event is used up as soon as it is looked at, whether it matches or not. A
                // later wait sees only what came after the match, so tests must wait for events in
                // the order they arrive.
                m_strText.erase(0, nEnd + 2);
                // Searched for anywhere in the block, since other text may stand before it. A
                // block without both a name and data is skipped.
                size_t nName = strEvent.find("event: ");
                size_t nData = strEvent.find("data: ");
                if (nName == std::string::npos || nData == std::string::npos)
                    continue;
                // Skips the 7 characters of "event: " and stops at the end of the line. For
                // "event: isp" at offset 0 the newline is at 10, and 10 - 0 - 7 leaves the 3
                // letters "isp".
                std::string strName = strEvent.substr(nName + 7, strEvent.find('\n', nName) - nName - 7);
                json objData = json::parse(strEvent.substr(nData + 6), nullptr, false);
                if (strName == p_strEvent && p_fnWanted(objData))
                    return objData;
            }
        }
        // Null means the time ran out; callers tell it from an answer with is_object().
        return json();
    }

private:
    simtest::HttpConnection m_objConnection;
    // Text received but not yet split into events. It outlives a single wait, so events that
    // arrive behind a match are there for the next one.
    std::string m_strText;
};

// The same lookup as stored(), but in a picture already received. A missing key is no failure
// here, because conditions passed to waitFor try it on one event after another.
int32_t valueIn(const json& p_objParameters, u32 p_nKey)
{
    for (const json& objRecord : p_objParameters["parameters"])
        if (objRecord["key"] == p_nKey)
            return objRecord["value"];
    return -1;
}

// "unsaved" lists the keys whose values in memory differ from the scheme's file.
bool isUnsaved(const json& p_objParameters, u32 p_nKey)
{
    for (const json& objKey : p_objParameters["unsaved"])
        if (objKey == p_nKey)
            return true;
    return false;
}

TEST_F(WebApiTest, ChangesMadeElsewhereArePushedToThePageWithWhatIsUnsaved)
{
    // Manual mode keeps the clock from switching schemes during the test, and the flush makes sure
    // the first picture has nothing unsaved.
    ASSERT_EQ(200, post("/api/mode", R"({"mode":0})").nStatus);
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":0})").nStatus);
    ASSERT_EQ(200, post("/api/flush").nStatus);
    Feed objFeed(s_pServer->port());
    // Any event will do: a page that connects is sent the full state without waiting for a change.
    json objFirst = objFeed.waitFor("parameters", [](const json&) { return true; });
    ASSERT_TRUE(objFirst.is_object()) << "no first picture";
    EXPECT_EQ(json::array(), objFirst["unsaved"]);
    EXPECT_EQ("/mnt/mtd/code/config_file/sensor0.cfg", objFirst["file"]);

    // The shell of the same run sets a value: the page sees it, unsaved.
    uint64_t nIsp = ispTotal();
    auto objSet = std::chrono::steady_clock::now();
    // Goes to the device directly and not over HTTP, so the server has to notice the change by
    // itself.
    s_pDevice->parameters().set(kBrightness, 77, true);
    json objChanged =
        objFeed.waitFor("parameters", [](const json& p_obj) { return valueIn(p_obj, kBrightness) == 77; });
    ASSERT_TRUE(objChanged.is_object()) << "the shell's change never reached the page";
    // The wait above allows 2 seconds, so a late event still arrives and is reported as slow
    // rather than as missing.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - objSet).count(), 1.0);
    EXPECT_TRUE(isUnsaved(objChanged, kBrightness)) << objChanged.dump();
    // The log may already hold calls from earlier tests; only a total above the mark shows the new
    // one.
    json objCalls = objFeed.waitFor("isp", [&](const json& p_obj) { return p_obj["total"] > nIsp; });
    ASSERT_TRUE(objCalls.is_object()) << "the ISP call of the change never reached the page";
    EXPECT_EQ(kBrightness, objCalls["calls"].back()["cmd"]);
    EXPECT_EQ("77", objCalls["calls"].back()["sent"]);

    // Looking costs the ISP nothing: no calls while the page only watches.
    uint64_t nWatched = ispTotal();
    // The feed stays open during the pause, so whatever the server does to watch for changes
    // happens within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(nWatched, ispTotal()) << ispCallsAfter(nWatched).dump();

    // Another tab saves: the mark goes.
    ASSERT_EQ(200, post("/api/flush").nStatus);
    EXPECT_TRUE(objFeed.waitFor("parameters", [](const json& p_obj) { return p_obj["unsaved"].empty(); })
                    .is_object());

    // A switch shows with the device time it was made at, and the scheme's windows.
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":2})").nStatus);
    json objStatus = objFeed.waitFor("status", [](const json& p_obj) { return p_obj["scheme"] == 2; });
    ASSERT_TRUE(objStatus.is_object());
    // The switch came from a POST in manual mode, so "byClock" has to be false.
    EXPECT_EQ(0, objStatus["lastSwitch"]["from"]);
    EXPECT_EQ(2, objStatus["lastSwitch"]["to"]);
    EXPECT_EQ(false, objStatus["lastSwitch"]["byClock"]);
    EXPECT_EQ(19u, objStatus["lastSwitch"]["deviceTime"].get<std::string>().size());
    json objSchemes = objFeed.waitFor("schemes", [](const json& p_obj) { return p_obj["current"] == 2; });
    ASSERT_TRUE(objSchemes.is_object());
    // Scheme 0's window as memory holds it, where it was set last; scheme 3's
    // as its file holds it, since it was not current since the start.
    EXPECT_EQ(json::parse(R"({"scheme":0,"from":"memory","enabled":true,"start":[0,0],"end":[24,0]})"),
              objSchemes["schemes"][0]);
    EXPECT_EQ("memory", objSchemes["schemes"][2]["from"]);
    EXPECT_EQ("file", objSchemes["schemes"][3]["from"]);
    // The day is given in minutes: 24 hours times 60 is 1440, so scheme 0 covers all of it. Its
    // window above says the same as hour and minute, [0,0] to [24,0].
    EXPECT_EQ(json::parse(R"([{"scheme":0,"start":0,"end":1440}])"), objSchemes["day"]);
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":0})").nStatus);
    ASSERT_EQ(200, post("/api/mode", R"({"mode":1})").nStatus);

    // A page that comes back names the last call it had: it gets the later ones.
    Feed objAgain(s_pServer->port(), "?since=" + std::to_string(nIsp));
    json objResent = objAgain.waitFor("isp", [](const json&) { return true; });
    ASSERT_TRUE(objResent.is_object());
    EXPECT_EQ(nIsp + 1, objResent["calls"][0]["seq"]);
}

TEST_F(WebApiTest, AWindowIsSetAsOneChangeOnlyWhenTheCameraTakesIt)
{
    // Noon, automatic mode, scheme 0 the whole day: the shipped start.
    s_pDevice->clock().freezeAt({2026, 12, 1, 21, 12, 0, 0, 0});
    ASSERT_EQ(200, post("/api/mode", R"({"mode":1})").nStatus);
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":0})").nStatus);
    ASSERT_EQ(200, post("/api/flush").nStatus);
    // Sends the hours and the start minute as text but the end minute as a number, so both forms
    // are exercised. p_strMore is placed before the closing brace and must begin with a comma.
    auto window = [](const char* p_pszStartHour, const char* p_pszEndHour,
                     const std::string& p_strMore = "") {
        return std::string("{\"enable\":1,\"startHour\":\"") + p_pszStartHour +
               "\",\"startMinute\":\"0\",\"endHour\":\"" + p_pszEndHour + "\",\"endMinute\":0" + p_strMore +
               "}";
    };
    const struct {
        const char* pszCase;
        std::string strBody;
        // 400 is for a window that is wrong in itself. 409 is for one that is valid but clashes
        // with the present state: 13:00-24:00 would be fine in manual mode, but at noon the clock
        // would leave scheme 0.
        int nStatus;
        std::string strError;
    } kRefused[] = {
        {"across midnight", window("22", "6"), 400,
         "the window 22:00-06:00 is refused (507): its start is not before its end"},
        {"an hour past the field's range", window("25", "24"), 400,
         "value 25 is outside the range of KEY_SCHEME_START_HOUR: 0..23"},
        {"an hour as the shell refuses it", window("1e1", "24"), 400,
         "value '1e1' is not a decimal number (the camera's texts are decimal)"},
        {"a window the clock would leave at once", window("13", "24"), 409,
         "in automatic mode the clock would switch from scheme 0 to scheme 4 at once (13:00-24:00 does not "
         "hold "
         "12:00): choose Manual first, or a window that holds the device time"},
        {"the scheme off", "{\"enable\":0,\"startHour\":0,\"startMinute\":0,\"endHour\":24,\"endMinute\":0}",
         409, "(scheme 0 would be off)"},
    };
    // The full list is kept, so that a refused window that set even one of its five values would
    // show.
    json objBefore = get("/api/parameters").objJson;
    uint64_t nIsp = ispTotal();
    for (const auto& c : kRefused) {
        Answer stAnswer = post("/api/window", c.strBody);
        expectError(c.pszCase, c.nStatus, c.strError, stAnswer.nStatus, stAnswer.strBody);
    }
    // Stricter than in the tests above: no call of any kind is allowed here.
    EXPECT_TRUE(ispCallsAfter(nIsp).empty()) << "a window never reaches the ISP";
    EXPECT_EQ(objBefore["parameters"], get("/api/parameters").objJson["parameters"])
        << "a refused window was set";
    EXPECT_EQ(0, get("/api/status").objJson["scheme"]);

    // Judged only, then set: the five values at once, not saved yet.
    Answer stJudged = post("/api/window", window("6", "24", ",\"check\":1"));
    EXPECT_EQ(json::parse(R"({"scheme":0,"window":"06:00-24:00","enabled":true,"set":false})"),
              stJudged.objJson);
    EXPECT_EQ(0, stored(8001));
    Answer stSet = post("/api/window", window("6", "24"));
    EXPECT_EQ(json::parse(R"({"scheme":0,"window":"06:00-24:00","enabled":true,"set":true})"), stSet.objJson);
    EXPECT_EQ(6, stored(8001));
    json objParameters = get("/api/parameters").objJson;
    EXPECT_TRUE(isUnsaved(objParameters, 8001));
    // 06:00 is minute 360, so scheme 0 runs from 360 to 1440 and the factory default fills the gap
    // before it. Noon is minute 720, inside the window, which is why automatic mode accepts it.
    EXPECT_EQ(json::parse(R"([{"scheme":4,"start":0,"end":360},{"scheme":0,"start":360,"end":1440}])"),
              get("/api/schemes").objJson["day"]);

    // The factory default scheme has no window.
    ASSERT_EQ(200, post("/api/mode", R"({"mode":0})").nStatus);
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":4})").nStatus);
    // 00:00-24:00 is a valid window, so the refusal can only come from the current scheme.
    Answer stDefault = post("/api/window", window("0", "24"));
    expectError("the default scheme", 409, "the factory default, which has no window", stDefault.nStatus,
                stDefault.strBody);
    ASSERT_EQ(200, post("/api/scheme", R"({"scheme":0})").nStatus);
    // Must follow the return to scheme 0, since revert works on the current scheme. It drops the
    // unsaved 06:00 start, so the whole day belongs to scheme 0 again before the clock takes over.
    ASSERT_EQ(200, post("/api/revert").nStatus);
    ASSERT_EQ(200, post("/api/mode", R"({"mode":1})").nStatus);
    s_pDevice->clock().useReal();
}

TEST_F(WebApiTest, ReadsDuringAResetAnswerAtOnceFromWhatWasReadLast)
{
    // Manual mode, so that no switch by the clock mixes with the reset.
    ASSERT_EQ(200, post("/api/mode", R"({"mode":0})").nStatus);
    // A reset that lasts: it brings back the factory's wide dynamic range,
    // which a slow video module hears of before the reset returns.
    ASSERT_EQ(200, post("/api/parameter", R"({"key":2368,"value":1})").nStatus);
    // The last full read before the reset; the answers given during it must repeat these values.
    json objBefore = get("/api/parameters").objJson;
    EXPECT_EQ(false, get("/api/status").objJson["resetting"]);
    // Together with the wait scale below, this makes the reset last long enough for three reads to
    // fall inside it.
    s_pDevice->videoGate().setDelay(1.0);
    RuntimeControl::setWaitScale(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Written by the other thread and read here, hence atomic.
    std::atomic<int> nReset{0};
    // The POST returns only when the reset is done, so it needs a thread of its own while this one
    // reads.
    std::thread objReset([&] { nReset = post("/api/reset").nStatus; });
    // Waits until the device itself reports the reset, for at most 400 rounds of 1 ms. Reading
    // earlier could hit the time before it began.
    for (int i = 0; i < 400 && !s_pDevice->schemes().resetting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(s_pDevice->schemes().resetting()) << "no reset seen";
    auto objStart = std::chrono::steady_clock::now();
    Answer stStatus = get("/api/status");
    Answer stParameters = get("/api/parameters");
    Answer stOne = get("/api/parameter?key=34");
    double dTaken = std::chrono::duration<double>(std::chrono::steady_clock::now() - objStart).count();
    // Taken right after the reads and before the join, when it still says something about them. It
    // is asserted only after the delay and the wait scale are back, so a failure does not slow
    // down later tests.
    bool bStillResetting = s_pDevice->schemes().resetting();
    objReset.join();
    RuntimeControl::setWaitScale(0.01);
    s_pDevice->videoGate().setDelay(0);
    ASSERT_TRUE(bStillResetting) << "the reset was over before the reads: they prove nothing";
    // Well below the 1.0 set as delay, so a read that had waited for the reset would not pass.
    EXPECT_LT(dTaken, 0.3) << "the reads waited for the reset";
    EXPECT_EQ(true, stStatus.objJson["resetting"]) << stStatus.strBody;
    EXPECT_EQ(true, stParameters.objJson["resetting"]);
    EXPECT_EQ(objBefore["parameters"], stParameters.objJson["parameters"]) << "not what was read last";
    EXPECT_EQ(true, stOne.objJson["resetting"]) << stOne.strBody;
    EXPECT_EQ(valueIn(objBefore, kBrightness), stOne.objJson["value"]);
    EXPECT_EQ(200, nReset.load());
    EXPECT_EQ(false, get("/api/status").objJson["resetting"]) << "the reset is over";
    ASSERT_EQ(200, post("/api/mode", R"({"mode":1})").nStatus);
}

TEST_F(WebApiTest, ASaveAmongManyWritersSaysSavedWhenItSaved)
{
    // Others change the scheme between the save and its answer: the file
    // is judged by what was saved, not by a store that moved on since.
    std::atomic<bool> bDone{false};
    std::vector<std::thread> vecWriters;
    for (int i = 0; i < 8; ++i)
        vecWriters.emplace_back([&, i] {
            // The remainder keeps each value within 0..100: writer 3 in round 90 sends (21 + 90) %
            // 101 = 10. The number i is captured by copy because the loop that starts the threads
            // goes on changing it.
            for (int n = 0; !bDone; ++n)
                post("/api/parameter", "{\"key\":34,\"value\":" + std::to_string((i * 7 + n) % 101) + "}");
        });
    // Refusals are collected and judged after the join, so that no assertion ends the test while
    // writers are still running.
    std::vector<std::string> vecRefused;
    for (int i = 0; i < 30; ++i) {
        Answer stFlush = post("/api/flush");
        if (stFlush.nStatus != 200)
            vecRefused.push_back(stFlush.strBody);
    }
    // Has to be set before the joins; the writers loop until they see it.
    bDone = true;
    for (std::thread& objWriter : vecWriters)
        objWriter.join();
    EXPECT_TRUE(vecRefused.empty()) << vecRefused.size() << " of 30 saves refused, the first: "
                                    << (vecRefused.empty() ? "" : vecRefused[0]);
    // Saves once more with the writers gone, so the last value written does not stay unsaved for
    // the next test.
    ASSERT_EQ(200, post("/api/flush").nStatus);
}

TEST_F(WebApiTest, SaveRevertAndResetSayDoneOnlyWhenTheFilesHoldIt)
{
    const std::string strDir = "/mnt/mtd/code/config_file";
    // A value the file does not hold already, whatever the tests before saved.
    const std::string strChange = std::string("{\"key\":34,\"value\":") +
                                  (valueIn(get("/api/parameters").objJson, kBrightness) == 64 ? "63" : "64") +
                                  "}";
    // strChange is 64, or 63 if the value is 64 already. Either way it differs from what is there,
    // so the key really becomes unsaved.
    ASSERT_EQ(200, post("/api/parameter", strChange).nStatus);
    // The whole text of the file, so that a partly written save would show too.
    std::string strBefore = vt::readFile(vtsim::schemeFile(0));
    const struct {
        const char* pszCase;
        vt::FolderFault::Kind eFault;
        const char* pszPath;
        // A failed save must not lose the change, so the mark stays. A failed reset puts memory
        // back to what the files hold, so nothing is left unsaved.
        bool bUnsavedAfter;  // the change stays in memory, unsaved
    } kCases[] = {
        {"save to a read-only flash", vt::FolderFault::ReadOnly, "/api/flush", true},
        {"save to a full flash", vt::FolderFault::Full, "/api/flush", true},
        // The files stay as they were, and the device holds what they hold.
        {"factory reset on a read-only flash", vt::FolderFault::ReadOnly, "/api/reset", false},
    };
    for (const auto& c : kCases) {
        {
            // Lives only in this inner block; the reads and the new change after it run on a
            // folder that works again.
            vt::FolderFault objFault(strDir, c.eFault);
            // Without an active fault the operation would simply succeed and the case would test
            // nothing.
            ASSERT_TRUE(objFault.active()) << c.pszCase << ": " << objFault.error();
            Answer stAnswer = post(c.pszPath);
            EXPECT_EQ(409, stAnswer.nStatus) << c.pszCase << ": " << stAnswer.strBody;
            EXPECT_EQ(strBefore, vt::readFile(vtsim::schemeFile(0))) << c.pszCase;
        }
        json objNow = get("/api/parameters").objJson;
        EXPECT_EQ(c.bUnsavedAfter, isUnsaved(objNow, kBrightness)) << c.pszCase << ": " << objNow["unsaved"];
        // Sets the change again after each case, because the refused reset drops it. The flush
        // after the loop therefore has something to save.
        ASSERT_EQ(200, post("/api/parameter", strChange).nStatus);
    }
    // With room again every one of them is done.
    EXPECT_EQ(200, post("/api/flush").nStatus);
    // An empty list shows that flush wrote the change, not just that it answered 200.
    EXPECT_TRUE(get("/api/parameters").objJson["unsaved"].empty());
    EXPECT_EQ(200, post("/api/revert").nStatus);
    // The same reset that was refused above now succeeds, and the device is left with the
    // factory's values.
    Answer stReset = post("/api/reset");
    EXPECT_EQ(200, stReset.nStatus) << stReset.strBody;
}

}  // namespace
