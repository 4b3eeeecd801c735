// The settings page's HTTP server against hostile clients: every request
// gets exactly one answer, each bad one its refusal, without the server
// holding more than its limits; slow and idle clients and slow answers
// hold up nobody else, a request must come whole in time, a full server
// makes room for an ordinary request, a crowd of clients at once is
// served without a retry, and a stream goes out as it is made and ends
// with the service at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "HttpService.h"

namespace {

using Clock = std::chrono::steady_clock;

// What this process holds in memory now, in KiB.
long residentKib()
{
    std::ifstream objStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(objStatus, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::stol(strLine.substr(6));
    return -1;
}

double secondsSince(Clock::time_point p_objStart)
{
    return std::chrono::duration<double>(Clock::now() - p_objStart).count();
}

// How many answers a client got: the status lines that begin a line.
size_t answersIn(const std::string& p_strBytes)
{
    size_t nCount = 0;
    for (size_t nAt = p_strBytes.find("HTTP/1."); nAt != std::string::npos;
         nAt = p_strBytes.find("HTTP/1.", nAt + 1))
        nCount += nAt == 0 || p_strBytes[nAt - 1] == '\n' ? 1 : 0;
    return nCount;
}

// A stream of numbered lines, one per tick of the test's clock, until it
// is told to end; woken by the clock. p_nBytes: each line is padded to it.
class CountingStream : public vtsim::HttpStream {
public:
    CountingStream(std::atomic<bool>& p_bEnd, std::atomic<int>& p_nTicks, size_t p_nBytes)
        : m_bEnd(p_bEnd), m_nTicks(p_nTicks), m_nBytes(p_nBytes)
    {
    }
    void watch(std::function<void()> p_fnWake) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_fnWake = std::move(p_fnWake);
    }
    bool next(std::string& p_strText) override
    {
        if (m_bEnd)
            return false;
        if (m_nTicks > m_nSent) {
            p_strText = "line " + std::to_string(++m_nSent) + "\n";
            if (p_strText.size() < m_nBytes)
                p_strText.insert(0, m_nBytes - p_strText.size(), '.');
        }
        return true;
    }
    void wake()
    {
        std::function<void()> fnWake;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            fnWake = m_fnWake;
        }
        if (fnWake)
            fnWake();
    }

private:
    std::atomic<bool>& m_bEnd;
    std::atomic<int>& m_nTicks;
    size_t m_nBytes;
    int m_nSent = 0;
    std::mutex m_mutex;  // guards m_fnWake
    std::function<void()> m_fnWake;
};

// A stream that always has more, until it is told to end, and takes a
// millisecond to make each 16 KiB of it: a reader keeps up with it easily.
class Firehose : public vtsim::HttpStream {
public:
    explicit Firehose(std::atomic<bool>& p_bEnd) : m_bEnd(p_bEnd) {}
    void watch(std::function<void()>) override {}
    bool next(std::string& p_strText) override
    {
        if (m_bEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        p_strText.assign(16 << 10, 'f');
        return true;
    }

private:
    std::atomic<bool>& m_bEnd;
};

class HttpServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        serve(limits());
        m_objClock = std::thread([this] {
            while (!m_bClockEnd) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++m_nTicks;
                wakeStreams();
            }
        });
    }

    void TearDown() override
    {
        openGate();
        m_pService.reset();
        m_bClockEnd = true;
        m_objClock.join();
    }

    // The limits of the tests: short times.
    static vtsim::HttpLimits limits()
    {
        vtsim::HttpLimits stLimits;
        stLimits.nIdleSeconds = 2;
        stLimits.nRequestSeconds = 2;
        return stLimits;
    }

    // A service with these limits in place of the one running.
    void serve(const vtsim::HttpLimits& p_stLimits)
    {
        m_pService.reset();
        vtsim::HttpSetup stSetup;
        stSetup.strAddress = "127.0.0.1";
        stSetup.stLimits = p_stLimits;
        stSetup.vecHeaders = {{"X-Served-By", "test"}};
        stSetup.fnAnswer = [this](const vtsim::HttpRequest& p_stRequest) {
            if (p_stRequest.strPath == "/slowstream")
                holdAtGate();
            if (p_stRequest.strPath == "/stream" || p_stRequest.strPath == "/flood" ||
                p_stRequest.strPath == "/slowstream") {
                auto pStream = std::make_shared<CountingStream>(
                    m_bStreamEnd, m_nTicks, p_stRequest.strPath == "/flood" ? 1 << 20 : 0);
                std::lock_guard<std::mutex> guard(m_streamMutex);
                m_vecStreams.push_back(pStream);
                return vtsim::HttpReply{200, "text/plain", "", pStream};
            }
            if (p_stRequest.strPath == "/firehose")
                return vtsim::HttpReply{200, "text/plain", "", std::make_shared<Firehose>(m_bStreamEnd)};
            if (p_stRequest.strPath == "/slow")
                holdAtGate();
            return vtsim::HttpReply{200, "text/plain",
                                    p_stRequest.strMethod + " " + p_stRequest.strPath + " " +
                                        std::to_string(p_stRequest.strBody.size()) + " q" +
                                        std::to_string(p_stRequest.vecQuery.size()),
                                    nullptr};
        };
        stSetup.fnRefusal = [](int p_nStatus, const std::string& p_strWhy) {
            return vtsim::HttpReply{p_nStatus, "text/plain", "refused: " + p_strWhy, nullptr};
        };
        m_pService = std::make_unique<vtsim::HttpService>(stSetup);
        m_pService->start();
        m_nPort = m_pService->port();
    }

    void wakeStreams()
    {
        std::vector<std::weak_ptr<CountingStream>> vecStreams;
        {
            std::lock_guard<std::mutex> guard(m_streamMutex);
            vecStreams = m_vecStreams;
        }
        for (const auto& pWeak : vecStreams)
            if (auto pStream = pWeak.lock())
                pStream->wake();
    }

    void endStreams()
    {
        m_bStreamEnd = true;
        wakeStreams();
    }

    // A slow answer: it is held until the test opens the gate (10 s at most).
    void holdAtGate()
    {
        std::unique_lock<std::mutex> lock(m_gateMutex);
        ++m_nHeld;
        m_gateCondition.notify_all();
        m_gateCondition.wait_for(lock, std::chrono::seconds(10), [this] { return m_bGateOpen; });
    }

    // True once p_nCount answers came to the gate, within p_dSeconds.
    bool heldAtGate(int p_nCount, double p_dSeconds)
    {
        std::unique_lock<std::mutex> lock(m_gateMutex);
        return m_gateCondition.wait_for(lock, std::chrono::duration<double>(p_dSeconds),
                                        [&] { return m_nHeld >= p_nCount; });
    }

    void openGate()
    {
        std::lock_guard<std::mutex> guard(m_gateMutex);
        m_bGateOpen = true;
        m_gateCondition.notify_all();
    }

    // A good request on a connection of its own; its answer's status.
    int good() { return simtest::httpSend(m_nPort, "GET", "/status", {}, "").nStatus; }

    // The median time of p_nCount good requests, each on a connection of its own.
    double goodLatency(int p_nCount)
    {
        std::vector<double> vecTimes;
        for (int i = 0; i < p_nCount; ++i) {
            auto objStart = Clock::now();
            EXPECT_EQ(200, good());
            vecTimes.push_back(secondsSince(objStart));
        }
        std::sort(vecTimes.begin(), vecTimes.end());
        return vecTimes[vecTimes.size() / 2];
    }

    std::atomic<bool> m_bStreamEnd{false};
    std::atomic<int> m_nTicks{0};
    std::atomic<bool> m_bClockEnd{false};
    std::thread m_objClock;
    std::mutex m_streamMutex;  // guards m_vecStreams
    std::vector<std::weak_ptr<CountingStream>> m_vecStreams;
    std::mutex m_gateMutex;  // guards m_nHeld and m_bGateOpen
    std::condition_variable m_gateCondition;
    int m_nHeld = 0;  // answers that came to the gate
    bool m_bGateOpen = false;
    std::unique_ptr<vtsim::HttpService> m_pService;
    int m_nPort = 0;
};

TEST_F(HttpServiceTest, EachHostileRequestGetsExactlyOneRefusalWithinItsLimits)
{
    std::string strHead = "POST /parameter HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::string strHeaders;
    for (int i = 0; i < 100; ++i)
        strHeaders += "X-Many-" + std::to_string(i) + ": 1\r\n";
    std::string strArguments;
    for (int i = 0; i < 300; ++i)
        strArguments += (i == 0 ? "?a" : "&a") + std::to_string(i) + "=1";
    const struct {
        const char* pszCase;
        std::string strStart;  // sent first
        std::string strRepeat;  // then again and again, until the server answers or stops reading
        size_t nRepeatBytes;  // at most this much of it
        int nStatus;
        const char* pszWhy;  // part of the refusal
    } kCases[] = {
        {"a chunked body of 200 MB", strHead + "Transfer-Encoding: chunked\r\n\r\n",
         "1000\r\n" + std::string(4096, 'x') + "\r\n", 200u << 20, 411, "chunked bodies are refused"},
        {"a chunked body nesting 100,000 arrays", strHead + "Transfer-Encoding: chunked\r\n\r\n30d40\r\n",
         std::string(4096, '['), 200000, 411, "Content-Length"},
        {"a chunked body of a few bytes", strHead + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "", 0, 411, "Content-Length"},
        {"a body that says it is 200 MB", strHead + "Content-Length: 209715200\r\n\r\n",
         std::string(4096, 'x'), 200u << 20, 413, "the body is larger than 4096 bytes"},
        {"a body of 4097 bytes", strHead + "Content-Length: 4097\r\n\r\n" + std::string(4097, 'x'), "", 0,
         413, "larger than 4096"},
        {"a length beyond any number", strHead + "Content-Length: 99999999999999999999999\r\n\r\n", "", 0,
         413, "larger than 4096"},
        {"a length that is no number", strHead + "Content-Length: 12abc\r\n\r\n{}", "", 0, 400,
         "Content-Length must be a decimal number of bytes, not '12abc'"},
        {"two lengths that differ", strHead + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "", 0, 400,
         "two different Content-Lengths"},
        {"100 headers", "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + strHeaders + "\r\n", "", 0, 431,
         "more than 64 headers"},
        {"20,000 headers of 8 KB", "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n",
         "X-Large: " + std::string(8192, 'h') + "\r\n", 20000u * 8203, 431,
         "the request line and headers are larger than 16384 bytes"},
        {"a request line of 1 MB", "GET /", std::string(4096, 'p'), 1u << 20, 414,
         "the request line is longer than 16384 bytes"},
        {"300 query parameters", "GET /status" + strArguments + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "", 0,
         414, "the query has more than 64 parameters"},
        {"an HTTP version to come", "GET /status HTTP/2.5\r\nHost: 127.0.0.1\r\n\r\n", "", 0, 505,
         "HTTP/2.5 is not served"},
        {"bytes that are no request", "\x01\x02 garbage", "", 0, 400, "does not begin with a method"},
        {"a request line with more after the version", "GET /status HTTP/1.1 x\r\n\r\n", "", 0, 400,
         "does not end in an HTTP version"},
        {"a NUL in a header", std::string("GET /status HTTP/1.1\r\nX-A: a\0b\r\n\r\n", 34), "", 0, 400,
         "holds a control byte"},
        {"a header folded onto the next line", "GET /status HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", "", 0, 400,
         "folded"},
        {"a CR alone", "GET /status HTTP/1.1\r\nX-A: a\rX-B: b\r\n\r\n", "", 0, 400, "a CR"},
        {"a blank before the colon", "GET /status HTTP/1.1\r\nHost : x\r\n\r\n", "", 0, 400,
         "is not Name: value"},
        {"a target that is no path", "GET http://evil.example/ HTTP/1.1\r\n\r\n", "", 0, 400,
         "a path beginning with /"},
        {"an escape that is none", "GET /st%zzatus HTTP/1.1\r\n\r\n", "", 0, 400, "two hexadecimal digits"},
        {"an expectation not understood", strHead + "Expect: 200-ok\r\nContent-Length: 2\r\n\r\n{}", "", 0,
         417, "only 100-continue"},
        {"Host twice", "GET /status HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "", 0, 400, "Host twice"},
    };
    long nBefore = residentKib();
    for (const auto& c : kCases) {
        simtest::HttpConnection objConnection(m_nPort);
        ASSERT_TRUE(objConnection.connected()) << c.pszCase;
        objConnection.write(c.strStart);
        size_t nSent = 0;
        while (nSent < c.nRepeatBytes && objConnection.write(c.strRepeat))
            nSent += c.strRepeat.size();
        simtest::HttpAnswer stAnswer = objConnection.read(10);
        EXPECT_EQ(c.nStatus, stAnswer.nStatus) << c.pszCase;
        EXPECT_NE(std::string::npos, stAnswer.strBody.find(c.pszWhy))
            << c.pszCase << ": " << stAnswer.strBody;
        EXPECT_EQ("close", stAnswer.header("Connection")) << c.pszCase;
        EXPECT_LT(nSent, 16u << 20) << c.pszCase << ": the server read on after it had answered";
        EXPECT_EQ(0u, answersIn(objConnection.readSome(0.3))) << c.pszCase << ": a second answer";
        EXPECT_TRUE(objConnection.closedWithin(5)) << c.pszCase << ": the connection stays open";
        EXPECT_EQ(200, good()) << c.pszCase << ": the server does not answer after it";
    }
    EXPECT_LT(residentKib() - nBefore, 16 * 1024) << "KiB more held after the hostile requests";
}

TEST_F(HttpServiceTest, WhatTheLimitsAllowIsAnsweredOnceAndWhole)
{
    std::string strArguments;
    for (int i = 0; i < 64; ++i)
        strArguments += (i == 0 ? "?a" : "&a") + std::to_string(i) + "=%41+b";
    std::string strHeaders;
    for (int i = 0; i < 63; ++i)
        strHeaders += "X-Many-" + std::to_string(i) + ": 1\r\n";
    std::string strLarge = "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Large: ";
    strLarge += std::string(16384 - strLarge.size() - 4, 'h') + "\r\n\r\n";
    const struct {
        const char* pszCase;
        std::string strRequest;
        std::vector<std::string> vecBodies;  // of the answers, in order
    } kCases[] = {
        {"headers just within 16 KiB", strLarge, {"GET /status 0 q0"}},
        {"64 headers",
         "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + strHeaders + "\r\n",
         {"GET /status 0 q0"}},
        {"64 query parameters",
         "GET /status" + strArguments + " HTTP/1.1\r\nHost: 1\r\n\r\n",
         {"GET /status 0 q64"}},
        {"an escaped path", "GET /st%61tus HTTP/1.1\r\n\r\n", {"GET /status 0 q0"}},
        {"a body of 4096 bytes",
         "POST /p HTTP/1.1\r\nContent-Length: 4096\r\n\r\n" + std::string(4096, 'b'),
         {"POST /p 4096 q0"}},
        {"two requests at once",
         "GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
         {"GET /a 0 q0", "POST /b 2 q0"}},
        {"a blank line before the request, lines ending in LF alone",
         "\r\nGET /a HTTP/1.1\nHost: x\n\n",
         {"GET /a 0 q0"}},
    };
    for (const auto& c : kCases) {
        simtest::HttpConnection objConnection(m_nPort);
        ASSERT_TRUE(objConnection.write(c.strRequest)) << c.pszCase;
        for (const std::string& strBody : c.vecBodies) {
            simtest::HttpAnswer stAnswer = objConnection.read(10);
            EXPECT_EQ(200, stAnswer.nStatus) << c.pszCase;
            EXPECT_EQ(strBody, stAnswer.strBody) << c.pszCase;
        }
        EXPECT_EQ(0u, answersIn(objConnection.readSome(0.1))) << c.pszCase << ": more answers than requests";
    }

    // A HEAD's answer says the length of the body it leaves out.
    simtest::HttpConnection objHead(m_nPort);
    objHead.write("HEAD /a HTTP/1.1\r\n\r\n");
    std::string strHead = objHead.readUntil("\r\n\r\n", 10);
    strHead += objHead.readSome(0.1);
    EXPECT_NE(std::string::npos, strHead.find("\r\nContent-Length: 12\r\n")) << strHead;
    EXPECT_EQ(strHead.size() - 4, strHead.find("\r\n\r\n")) << strHead;

    // A client that waits for leave to send its body gets it; an HTTP/1.0
    // one its answer and the close.
    simtest::HttpConnection objContinue(m_nPort);
    objContinue.write("POST /c HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 100 Continue\r\n\r\n", objContinue.readUntil("\r\n\r\n", 10));
    objContinue.write("{}");
    EXPECT_EQ("POST /c 2 q0", objContinue.read(10).strBody);
    simtest::HttpConnection objOld(m_nPort);
    objOld.write("GET /old HTTP/1.0\r\n\r\n");
    EXPECT_EQ("GET /old 0 q0", objOld.read(10).strBody);
    EXPECT_TRUE(objOld.closedWithin(5));
}

TEST_F(HttpServiceTest, ABodyWithinTheLimitAndKeptAliveConnectionsAreServed)
{
    simtest::HttpConnection objConnection(m_nPort);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(objConnection.write(
            simtest::requestText(m_nPort, "POST", "/parameter", {}, std::string(i == 0 ? 4096 : 10, 'b'))))
            << "request " << i << " on one connection";
        simtest::HttpAnswer stAnswer = objConnection.read(10);
        ASSERT_EQ(200, stAnswer.nStatus) << "request " << i << " on one connection";
        EXPECT_EQ(i == 0 ? "POST /parameter 4096 q0" : "POST /parameter 10 q0", stAnswer.strBody);
        EXPECT_EQ("test", stAnswer.header("X-Served-By"));
    }
}

TEST_F(HttpServiceTest, SlowAndIdleClientsHoldUpNobodyAndARequestMustComeWholeInTime)
{
    double dIdle = goodLatency(20);
    // 200 half requests left as they are, 64 that go on a byte at a time,
    // and one whose body comes a byte at a time.
    std::vector<std::unique_ptr<simtest::HttpConnection>> vecSlow;
    Clock::time_point objFirstDribbled;
    for (int i = 0; i < 264; ++i) {
        if (i == 200)
            objFirstDribbled = Clock::now();
        vecSlow.push_back(std::make_unique<simtest::HttpConnection>(m_nPort));
        ASSERT_TRUE(vecSlow.back()->connected()) << "connection " << i;
        vecSlow.back()->write("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    simtest::HttpConnection objSlowBody(m_nPort);
    objSlowBody.write("POST /p HTTP/1.1\r\nContent-Length: 100\r\n\r\n");
    simtest::HttpConnection objIdle(m_nPort);
    std::atomic<bool> bDone{false};
    std::thread objDribble([&] {
        while (!bDone) {
            for (size_t i = 200; i < vecSlow.size(); ++i)
                vecSlow[i]->write("s");
            objSlowBody.write("b");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    double dBusy = goodLatency(20);
    EXPECT_LT(dBusy, 5 * dIdle + 0.25) << "idle " << dIdle << " s";

    // The dribbling ones are refused once their time is up, as the silent
    // ones are; a connection without a request is closed without a word.
    simtest::HttpAnswer stDribbled = vecSlow[200]->read(5);
    EXPECT_EQ(408, stDribbled.nStatus);
    EXPECT_EQ("refused: the request did not come whole within 2 s", stDribbled.strBody);
    EXPECT_GT(secondsSince(objFirstDribbled), 1.9) << "refused before its time";
    EXPECT_EQ(408, objSlowBody.read(5).nStatus) << "a body that comes a byte at a time";
    EXPECT_EQ(408, vecSlow[0]->read(5).nStatus);
    bDone = true;
    objDribble.join();
    EXPECT_EQ("", objIdle.readSome(0.1));
    EXPECT_TRUE(objIdle.closedWithin(5)) << "an idle connection is kept";
}

TEST_F(HttpServiceTest, AFullServerMakesRoomForAnOrdinaryRequest)
{
    vtsim::HttpLimits stLimits = limits();
    stLimits.nConnections = 16;
    stLimits.nStreams = 4;
    serve(stLimits);
    // Every connection taken by a half request: the one that began first
    // makes room, and is told why. The last one is answered a whole request
    // first, so the server is known to have seen the others begin.
    std::vector<std::unique_ptr<simtest::HttpConnection>> vecSlow;
    for (int i = 0; i < 16; ++i) {
        vecSlow.push_back(std::make_unique<simtest::HttpConnection>(m_nPort));
        if (i == 15) {
            vecSlow.back()->write(simtest::requestText(m_nPort, "GET", "/status"));
            ASSERT_EQ(200, vecSlow.back()->read(10).nStatus);
        }
        vecSlow.back()->write("GET /status HTTP/1.1\r\nX-Slow: ");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(200, good());
    simtest::HttpAnswer stMadeRoom = vecSlow[0]->read(5);
    EXPECT_EQ(503, stMadeRoom.nStatus);
    EXPECT_NE(std::string::npos, stMadeRoom.strBody.find("the server is full")) << stMadeRoom.strBody;
    EXPECT_EQ("", vecSlow[1]->readSome(0.1)) << "more than one made room";
    vecSlow.clear();

    // Streams beyond their number are refused; when every connection is a
    // stream, so is an ordinary request.
    std::vector<std::unique_ptr<simtest::HttpConnection>> vecStreams;
    for (int i = 0; i < 4; ++i) {
        vecStreams.push_back(std::make_unique<simtest::HttpConnection>(m_nPort));
        vecStreams.back()->write(simtest::requestText(m_nPort, "GET", "/stream"));
        EXPECT_NE(std::string::npos, vecStreams.back()->readUntil("200 OK", 10).find("200 OK"))
            << "stream " << i;
    }
    simtest::HttpConnection objFifth(m_nPort);
    objFifth.write(simtest::requestText(m_nPort, "GET", "/stream"));
    simtest::HttpAnswer stFifth = objFifth.read(5);
    EXPECT_EQ(503, stFifth.nStatus);
    EXPECT_EQ("refused: more than 4 event streams are open; close a page and reload this one",
              stFifth.strBody);
    EXPECT_EQ(200, good()) << "a stream too many holds up nobody";

    stLimits.nConnections = 4;
    serve(stLimits);
    vecStreams.clear();
    for (int i = 0; i < 4; ++i) {
        vecStreams.push_back(std::make_unique<simtest::HttpConnection>(m_nPort));
        vecStreams.back()->write(simtest::requestText(m_nPort, "GET", "/stream"));
        EXPECT_NE(std::string::npos, vecStreams.back()->readUntil("200 OK", 10).find("200 OK"))
            << "stream " << i;
    }
    simtest::HttpAnswer stBusy = simtest::httpSend(m_nPort, "GET", "/status", {}, "");
    EXPECT_EQ(503, stBusy.nStatus);
    EXPECT_EQ("refused: all 4 connections are busy; try again", stBusy.strBody);
}

TEST_F(HttpServiceTest, ASlowAnswerHoldsUpOnlyItself)
{
    // Three answers are held in the making while ten good requests come.
    std::vector<std::thread> vecSlow;
    std::atomic<int> nSlowAnswered{0};
    for (int i = 0; i < 3; ++i)
        vecSlow.emplace_back([&] {
            if (simtest::httpSend(m_nPort, "GET", "/slow", {}, "").nStatus == 200)
                ++nSlowAnswered;
        });
    ASSERT_TRUE(heldAtGate(3, 10)) << "the slow requests did not come to be answered";
    for (int i = 0; i < 10; ++i) {
        simtest::HttpConnection objGood(m_nPort);
        objGood.write(simtest::requestText(m_nPort, "GET", "/status"));
        EXPECT_EQ(200, objGood.read(5).nStatus) << "good request " << i << " waited for the slow ones";
    }
    EXPECT_EQ(0, nSlowAnswered.load());
    openGate();
    for (std::thread& objSlow : vecSlow)
        objSlow.join();
    EXPECT_EQ(3, nSlowAnswered.load());

    // The end of the service waits for an answer in the making; one that
    // turns out to be a stream is refused, as it would keep the end waiting.
    {
        std::lock_guard<std::mutex> guard(m_gateMutex);
        m_bGateOpen = false;
    }
    std::thread objLast([&] { EXPECT_EQ(200, simtest::httpSend(m_nPort, "GET", "/slow", {}, "").nStatus); });
    simtest::HttpConnection objLateStream(m_nPort);
    objLateStream.write(simtest::requestText(m_nPort, "GET", "/slowstream"));
    ASSERT_TRUE(heldAtGate(5, 10)) << "the last requests did not come to be answered";
    std::thread objOpener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        openGate();
    });
    std::atomic<bool> bEnded{false};
    std::thread objEnd([&] {
        m_pService.reset();
        bEnded = true;
    });
    simtest::HttpAnswer stLate = objLateStream.read(10);
    EXPECT_EQ(503, stLate.nStatus);
    EXPECT_EQ("refused: the server is stopping", stLate.strBody);
    EXPECT_TRUE(objLateStream.closedWithin(5));
    auto objWait = Clock::now();
    while (!bEnded && secondsSince(objWait) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(bEnded) << "the end waits for a stream begun after it";
    endStreams();
    objEnd.join();
    objOpener.join();
    objLast.join();
}

TEST_F(HttpServiceTest, TwoHundredClientsAtOnceAreServedWithoutARetry)
{
    constexpr int kClients = 200;
    constexpr int kRequests = 10;
    std::atomic<int> nReady{0};
    std::atomic<int> nFailed{0};
    std::mutex objMutex;
    double dWorst = 0;
    std::vector<std::thread> vecClients;
    for (int i = 0; i < kClients; ++i)
        vecClients.emplace_back([&] {
            ++nReady;
            while (nReady < kClients)
                std::this_thread::yield();
            auto objStart = Clock::now();
            simtest::HttpConnection objConnection(m_nPort);
            {
                std::lock_guard<std::mutex> guard(objMutex);
                dWorst = std::max(dWorst, secondsSince(objStart));
            }
            for (int r = 0; r < kRequests; ++r)
                if (!objConnection.write(simtest::requestText(m_nPort, "GET", "/status")) ||
                    objConnection.read(30).nStatus != 200)
                    ++nFailed;
        });
    for (std::thread& objClient : vecClients)
        objClient.join();
    EXPECT_EQ(0, nFailed.load()) << "requests without an answer on their kept-alive connection";
    // A connection the listen queue dropped is tried again after a second.
    EXPECT_LT(dWorst, 0.9) << "the slowest connect, in seconds";
}

TEST_F(HttpServiceTest, AStreamIsSentAsItComesAndEndsWithTheServiceAtOnce)
{
    simtest::HttpConnection objConnection(m_nPort);
    ASSERT_TRUE(objConnection.write(simtest::requestText(m_nPort, "GET", "/stream")));
    std::string strText;
    auto objStart = Clock::now();
    while (strText.find("line 3\n") == std::string::npos && secondsSince(objStart) < 10)
        strText += objConnection.readSome(0.05);
    EXPECT_NE(std::string::npos, strText.find("Transfer-Encoding: chunked")) << strText;
    EXPECT_NE(std::string::npos, strText.find("line 1\n")) << strText;
    EXPECT_EQ(200, good()) << "a stream holds up nobody";

    // A stream that ends says so, and its connection closes.
    simtest::HttpConnection objEnding(m_nPort);
    objEnding.write(simtest::requestText(m_nPort, "GET", "/stream"));
    ASSERT_NE(std::string::npos, objEnding.readUntil("200 OK", 10).find("200 OK"));
    endStreams();
    EXPECT_NE(std::string::npos, objEnding.readUntil("0\r\n\r\n", 10).find("0\r\n\r\n"));
    EXPECT_TRUE(objEnding.closedWithin(5));
    m_bStreamEnd = false;

    // A reader that takes nothing of a stream is given up once its time is
    // up, and learns of it at once: the megabytes queued for it are not
    // sent first. It must not read to find out, as reading is taking.
    simtest::HttpConnection objStuck(m_nPort);
    auto objAsked = Clock::now();
    objStuck.write(simtest::requestText(m_nPort, "GET", "/flood"));
    EXPECT_TRUE(objStuck.resetWithin(15)) << "a stream nobody reads is kept";
    EXPECT_GT(secondsSince(objAsked), 1.9) << "given up before its time";

    // Streams and idle connections do not hold up the end.
    simtest::HttpConnection objOpen(m_nPort);
    objOpen.write(simtest::requestText(m_nPort, "GET", "/stream"));
    ASSERT_NE(std::string::npos, objOpen.readUntil("200 OK", 10).find("200 OK"));
    simtest::HttpConnection objIdle(m_nPort);
    objStart = Clock::now();
    m_pService.reset();
    // Well below the 2 s a client is given to take what is sent.
    EXPECT_LT(secondsSince(objStart), 1.0) << "the end waited for the streams";
    EXPECT_TRUE(objOpen.closedWithin(5));
    EXPECT_TRUE(objIdle.closedWithin(5));
}

TEST_F(HttpServiceTest, AStreamReadAsFastAsItIsMadeHoldsUpNobodyNorTheEnd)
{
    simtest::HttpConnection objHose(m_nPort);
    ASSERT_TRUE(objHose.write(simtest::requestText(m_nPort, "GET", "/firehose")));
    ASSERT_NE(std::string::npos, objHose.readUntil("200 OK", 10).find("200 OK"));
    std::atomic<bool> bDone{false};
    std::thread objReader([&] {
        while (!bDone)
            objHose.readSome(0.01);
    });
    for (int i = 0; i < 5; ++i) {
        simtest::HttpConnection objGood(m_nPort);
        objGood.write(simtest::requestText(m_nPort, "GET", "/status"));
        EXPECT_EQ(200, objGood.read(10).nStatus) << "request " << i << " beside a stream read at once";
    }
    auto objStart = Clock::now();
    m_pService.reset();
    EXPECT_LT(secondsSince(objStart), 1.0) << "the end waited for the stream";
    bDone = true;
    objReader.join();
}

}  // namespace
