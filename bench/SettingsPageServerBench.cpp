// The settings page's server under a crowd, against the same requests on an
// idle server, on one simulated camera served in this process:
//
//   slow clients: a good request (GET /api/status on a connection of its
//     own) while 200 clients hold connections with half a request, 64 of
//     them sending a byte now and then, against the same request with no
//     one else connected (limit 5x);
//   loads that once stopped the server, each against the idle request
//     (limit 5x): 520 clients sending a byte of their request's head every
//     5 s, 600 sending their bodies a byte every 5 s, 1000 subscribers of
//     the page's event stream; each client whose connection is closed
//     comes back at once (a subscriber turned away, after a second, as a
//     browser does), so the load stays what it is;
//   a crowd: the 99th percentile of the requests of 200 clients that
//     connect at once and then each ask every 20 ms on its kept-alive
//     connection, each at its own moment of the period (the connects are
//     samples too), against the same for 50 clients (limit 3x).

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchPairs.h"
#include "QuietStdout.h"
#include "HttpClient.h"
#include "SimDevice.h"
#include "WebServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// One simulated camera and its page for every benchmark; its start prints
// are kept off the benchmark's table.
vtsim::WebServer& server()
{
    static std::unique_ptr<vtsim::SimDevice> s_pDevice;
    static std::unique_ptr<vtsim::WebServer> s_pServer;
    if (!s_pServer) {
        vtsim::SimOptions stOptions;
        stOptions.strFactoryDir = VT_SOURCE_DIR "/data/device";
        stOptions.strProfile = VT_SOURCE_DIR "/data/device/S2M.profile";
        stOptions.dWaitScale = 0.01;
        stOptions.bCaptureConsole = false;
        vt::QuietStdout objQuiet;
        // A thousand clients and their connections, in one process.
        rlimit stFiles{};
        if (getrlimit(RLIMIT_NOFILE, &stFiles) == 0 && stFiles.rlim_cur < stFiles.rlim_max) {
            stFiles.rlim_cur = std::min<rlim_t>(stFiles.rlim_max, 65536);
            setrlimit(RLIMIT_NOFILE, &stFiles);
        }
        s_pDevice = std::make_unique<vtsim::SimDevice>(stOptions);
        s_pServer = std::make_unique<vtsim::WebServer>(*s_pDevice, 0);
    }
    return *s_pServer;
}

bool goodRequest(int p_nPort)
{
    return simtest::httpSend(p_nPort, "GET", "/api/status", {}, "").nStatus == 200;
}

// Clients that keep a load on the server for as long as the object lives:
// each opens its connection with p_strStart and sends p_strByte every
// p_nPeriod; one whose connection the server closed opens a new one at
// once, or after p_nComeBack.
class Load {
public:
    Load(int p_nPort, int p_nClients, std::string p_strStart, std::string p_strByte,
         std::chrono::milliseconds p_nPeriod, std::chrono::milliseconds p_nComeBack)
        : m_nPort(p_nPort), m_strStart(std::move(p_strStart)), m_strByte(std::move(p_strByte)),
          m_nPeriod(p_nPeriod), m_nComeBack(p_nComeBack), m_vecClients(static_cast<size_t>(p_nClients))
    {
        for (Client& stClient : m_vecClients)
            open(stClient);
        m_objThread = std::thread([this] { keep(); });
    }
    ~Load()
    {
        m_bEnd = true;
        m_objThread.join();
    }

private:
    struct Client {
        std::unique_ptr<simtest::HttpConnection> pConnection;
        Clock::time_point objNext;
    };

    void open(Client& p_stClient)
    {
        p_stClient.pConnection = std::make_unique<simtest::HttpConnection>(m_nPort);
        p_stClient.pConnection->write(m_strStart);
        p_stClient.objNext = Clock::now() + m_nPeriod;
    }

    void keep()
    {
        while (!m_bEnd) {
            auto objNow = Clock::now();
            for (Client& stClient : m_vecClients) {
                if (!stClient.pConnection) {
                    if (objNow >= stClient.objNext)
                        open(stClient);
                    continue;
                }
                // Closed, or answered (a refusal, then the close): it comes back.
                if (!stClient.pConnection->readSome(0).empty() || stClient.pConnection->closedWithin(0)) {
                    stClient.pConnection.reset();
                    stClient.objNext = objNow + m_nComeBack;
                    continue;
                }
                if (!m_strByte.empty() && objNow >= stClient.objNext) {
                    stClient.pConnection->write(m_strByte);
                    stClient.objNext = objNow + m_nPeriod;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    int m_nPort;
    std::string m_strStart, m_strByte;
    std::chrono::milliseconds m_nPeriod, m_nComeBack;
    std::vector<Client> m_vecClients;
    std::atomic<bool> m_bEnd{false};
    std::thread m_objThread;
};

// The good request while a load lasts.
void statusUnder(benchmark::State& p_objState, int p_nClients, const std::string& p_strStart,
                 const std::string& p_strByte, std::chrono::milliseconds p_nComeBack)
{
    int nPort = server().port();
    Load objLoad(nPort, p_nClients, p_strStart, p_strByte, std::chrono::seconds(5), p_nComeBack);
    for (auto _ : p_objState)
        if (!goodRequest(nPort))
            p_objState.SkipWithError("no answer");
}

void StatusWithTricklingHeads(benchmark::State& p_objState)
{
    statusUnder(p_objState, 520, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", "s",
                std::chrono::milliseconds(0));
}
BENCHMARK(StatusWithTricklingHeads)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StatusWithSlowBodies(benchmark::State& p_objState)
{
    statusUnder(p_objState, 600,
                "POST /api/parameter HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Content-Length: 4096\r\n\r\n{",
                " ", std::chrono::milliseconds(0));
}
BENCHMARK(StatusWithSlowBodies)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StatusWithStreamSubscribers(benchmark::State& p_objState)
{
    int nPort = server().port();
    statusUnder(p_objState, 1000, simtest::requestText(nPort, "GET", "/api/events"), "",
                std::chrono::milliseconds(1000));
}
BENCHMARK(StatusWithStreamSubscribers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StatusIdle(benchmark::State& p_objState)
{
    int nPort = server().port();
    for (auto _ : p_objState)
        if (!goodRequest(nPort))
            p_objState.SkipWithError("no answer");
}
BENCHMARK(StatusIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StatusWithSlowClients(benchmark::State& p_objState)
{
    int nPort = server().port();
    std::vector<std::unique_ptr<simtest::HttpConnection>> vecSlow;
    for (int i = 0; i < 200; ++i) {
        vecSlow.push_back(std::make_unique<simtest::HttpConnection>(nPort));
        vecSlow.back()->write("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    std::atomic<bool> bDone{false};
    std::thread objDribble([&] {
        while (!bDone) {
            for (size_t i = 0; i < 64; ++i)
                vecSlow[i]->write("s");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    for (auto _ : p_objState)
        if (!goodRequest(nPort))
            p_objState.SkipWithError("no answer");
    bDone = true;
    objDribble.join();
}
BENCHMARK(StatusWithSlowClients)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each iteration is one crowd; its time is the crowd's 99th percentile.
void Crowd(benchmark::State& p_objState)
{
    const int nClients = static_cast<int>(p_objState.range(0));
    constexpr int kRequests = 20;
    constexpr std::chrono::milliseconds kPeriod{20};
    int nPort = server().port();
    for (auto _ : p_objState) {
        std::atomic<int> nReady{0};
        std::atomic<bool> bFailed{false};
        std::mutex objMutex;
        std::vector<double> vecTimes;
        std::vector<std::thread> vecClients;
        for (int i = 0; i < nClients; ++i)
            vecClients.emplace_back([&, i] {
                std::vector<double> vecOwn;
                ++nReady;
                while (nReady < nClients)
                    std::this_thread::yield();
                // All connect at once (a sample too); each then asks at its own
                // moment of the period.
                auto objStart = Clock::now();
                simtest::HttpConnection objConnection(nPort);
                vecOwn.push_back(std::chrono::duration<double>(Clock::now() - objStart).count());
                auto objNext = objStart + kPeriod * i / nClients;
                for (int r = 0; r < kRequests; ++r, objNext += kPeriod) {
                    std::this_thread::sleep_until(objNext);
                    auto objAsked = Clock::now();
                    if (!objConnection.write(simtest::requestText(nPort, "GET", "/api/status")) ||
                        objConnection.read(10).nStatus != 200)
                        bFailed = true;
                    vecOwn.push_back(std::chrono::duration<double>(Clock::now() - objAsked).count());
                }
                std::lock_guard<std::mutex> guard(objMutex);
                vecTimes.insert(vecTimes.end(), vecOwn.begin(), vecOwn.end());
            });
        for (std::thread& objClient : vecClients)
            objClient.join();
        if (bFailed)
            p_objState.SkipWithError("a request of the crowd got no answer");
        std::sort(vecTimes.begin(), vecTimes.end());
        p_objState.SetIterationTime(vecTimes[vecTimes.size() * 99 / 100]);
    }
}
BENCHMARK(Crowd)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

VT_BENCH_PAIRS({"page server: good request, 200 slow clients", "StatusWithSlowClients/real_time",
                "StatusIdle/real_time", 5.0},
               {"page server: GET, 520 trickling heads", "StatusWithTricklingHeads/real_time",
                "StatusIdle/real_time", 5.0},
               {"page server: GET, 600 slow bodies", "StatusWithSlowBodies/real_time", "StatusIdle/real_time",
                5.0},
               {"page server: GET, 1000 event streams", "StatusWithStreamSubscribers/real_time",
                "StatusIdle/real_time", 5.0},
               {"page server: p99 of 200 clients against 50", "Crowd/200/iterations:3/manual_time",
                "Crowd/50/iterations:3/manual_time", 3.0});
