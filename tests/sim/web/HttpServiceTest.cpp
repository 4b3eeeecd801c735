// The settings page's HTTP server against hostile clients: each bad
// request gets its refusal without the server holding more than its
// limits, slow and idle clients and slow answers hold up nobody else, a
// crowd of clients at once is served without a retry, and a stream goes
// out as it is made.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A stream of numbered lines, one per tick of the test's clock, until it
// is told to end; woken by the clock.
class CountingStream : public vtsim::HttpStream {
public:
    CountingStream(std::atomic<bool>& p_bEnd, std::atomic<int>& p_nTicks) : m_bEnd(p_bEnd), m_nTicks(p_nTicks)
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
        if (m_nTicks > m_nSent)
            p_strText = "line " + std::to_string(++m_nSent) + "\n";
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
    int m_nSent = 0;
    std::mutex m_mutex;  // guards m_fnWake
    std::function<void()> m_fnWake;
};

class HttpServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        vtsim::HttpSetup stSetup;
        stSetup.strAddress = "127.0.0.1";
        stSetup.stLimits.nBodyBytes = 4096;
        stSetup.stLimits.nHeaderCount = 64;
        stSetup.stLimits.nIdleSeconds = 2;
        stSetup.vecHeaders = {{"X-Served-By", "test"}};
        stSetup.fnAnswer = [this](const vtsim::HttpRequest& p_stRequest) {
            if (p_stRequest.strPath == "/stream") {
                auto pStream = std::make_shared<CountingStream>(m_bStreamEnd, m_nTicks);
                std::lock_guard<std::mutex> guard(m_streamMutex);
                m_vecStreams.push_back(pStream);
                return vtsim::HttpReply{200, "text/plain", "", pStream};
            }
            if (p_stRequest.strPath == "/slow")
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return vtsim::HttpReply{200, "text/plain",
                                    p_stRequest.strMethod + " " + p_stRequest.strPath + " " +
                                        std::to_string(p_stRequest.strBody.size()),
                                    nullptr};
        };
        stSetup.fnRefusal = [](int p_nStatus) {
            return vtsim::HttpReply{p_nStatus, "text/plain", "refused " + std::to_string(p_nStatus), nullptr};
        };
        m_pService = std::make_unique<vtsim::HttpService>(stSetup);
        m_pService->start();
        m_nPort = m_pService->port();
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
        endStreams();
        m_pService.reset();
        m_bClockEnd = true;
        m_objClock.join();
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
    std::unique_ptr<vtsim::HttpService> m_pService;
    int m_nPort = 0;
};

TEST_F(HttpServiceTest, EachHostileRequestIsRefusedWithinItsLimits)
{
    std::string strHead = "POST /parameter HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::string strHeaders;
    for (int i = 0; i < 100; ++i)
        strHeaders += "X-Many-" + std::to_string(i) + ": 1\r\n";
    const struct {
        const char* pszCase;
        std::string strStart;  // sent first
        std::string strRepeat;  // then again and again, until the server answers or stops reading
        size_t nRepeatBytes;  // at most this much of it
        int nStatus;
    } kCases[] = {
        {"a chunked body of 200 MB", strHead + "Transfer-Encoding: chunked\r\n\r\n",
         "1000\r\n" + std::string(4096, 'x') + "\r\n", 200u << 20, 411},
        {"a chunked body nesting 100,000 arrays", strHead + "Transfer-Encoding: chunked\r\n\r\n30d40\r\n",
         std::string(4096, '['), 200000, 411},
        {"a chunked body of a few bytes", strHead + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         "", 0, 411},
        {"a body that says it is 200 MB", strHead + "Content-Length: 209715200\r\n\r\n",
         std::string(4096, 'x'), 200u << 20, 413},
        {"a body of 4097 bytes", strHead + "Content-Length: 4097\r\n\r\n" + std::string(4097, 'x'), "", 0,
         413},
        {"a length beyond any number", strHead + "Content-Length: 99999999999999999999999\r\n\r\n", "", 0,
         413},
        {"100 headers", "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + strHeaders + "\r\n", "", 0, 431},
        {"20,000 headers of 8 KB", "GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n",
         "X-Large: " + std::string(8192, 'h') + "\r\n", 20000u * 8203, 431},
        {"a request line of 1 MB", "GET /", std::string(4096, 'p'), 1u << 20, 414},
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
        EXPECT_LT(nSent, 16u << 20) << c.pszCase << ": the server read on after it had answered";
        EXPECT_TRUE(objConnection.closedWithin(5)) << c.pszCase << ": the connection stays open";
        EXPECT_EQ(200, good()) << c.pszCase << ": the server does not answer after it";
    }
    EXPECT_LT(residentKib() - nBefore, 16 * 1024) << "KiB more held after the hostile requests";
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
        EXPECT_EQ(i == 0 ? "POST /parameter 4096" : "POST /parameter 10", stAnswer.strBody);
        EXPECT_EQ("test", stAnswer.header("X-Served-By"));
    }
}

TEST_F(HttpServiceTest, SlowAndIdleClientsHoldUpNobody)
{
    double dIdle = goodLatency(20);
    // 200 half requests left as they are, and 64 that go on a byte at a time.
    std::vector<std::unique_ptr<simtest::HttpConnection>> vecSlow;
    for (int i = 0; i < 264; ++i) {
        vecSlow.push_back(std::make_unique<simtest::HttpConnection>(m_nPort));
        ASSERT_TRUE(vecSlow.back()->connected()) << "connection " << i;
        vecSlow.back()->write("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    std::atomic<bool> bDone{false};
    std::thread objDribble([&] {
        while (!bDone) {
            for (size_t i = 200; i < vecSlow.size(); ++i)
                vecSlow[i]->write("s");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    double dBusy = goodLatency(20);
    bDone = true;
    objDribble.join();
    EXPECT_LT(dBusy, 5 * dIdle + 0.05) << "idle " << dIdle << " s";

    // The idle ones are closed once their time is up; the dribbling ones live on.
    EXPECT_TRUE(vecSlow[0]->closedWithin(5)) << "an idle half request is kept";
}

TEST_F(HttpServiceTest, ASlowAnswerHoldsUpOnlyItself)
{
    std::vector<std::thread> vecSlow;
    std::atomic<int> nSlowAnswered{0};
    for (int i = 0; i < 3; ++i)
        vecSlow.emplace_back([&] {
            if (simtest::httpSend(m_nPort, "GET", "/slow", {}, "").nStatus == 200)
                ++nSlowAnswered;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto objStart = Clock::now();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(200, good());
    EXPECT_LT(secondsSince(objStart), 0.5) << "good requests waited for the slow ones";
    for (std::thread& objSlow : vecSlow)
        objSlow.join();
    EXPECT_EQ(3, nSlowAnswered.load());

    // The end of the service waits for an answer in the making.
    std::thread objLast([&] { EXPECT_EQ(200, simtest::httpSend(m_nPort, "GET", "/slow", {}, "").nStatus); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_pService.reset();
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

TEST_F(HttpServiceTest, AStreamIsSentAsItComesAndEndsWithTheService)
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
    endStreams();
    objStart = Clock::now();
    m_pService.reset();
    EXPECT_LT(secondsSince(objStart), 2.0) << "the end waited for the stream";
}

}  // namespace
