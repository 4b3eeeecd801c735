// The settings page's server under a crowd, against the same requests on an
// idle server, on one simulated camera served in this process:
//
//   slow clients: a good request (GET /api/status on a connection of its
//     own) while 200 clients hold connections with half a request, 64 of
//     them sending a byte now and then, against the same request with no
//     one else connected (limit 5x);
//   a crowd: the 99th percentile of the requests of 200 clients that
//     connect at once and then each ask every 20 ms on its kept-alive
//     connection, each at its own moment of the period (the connects are
//     samples too), against the same for 50 clients (limit 3x).

#include <benchmark/benchmark.h>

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
        s_pDevice = std::make_unique<vtsim::SimDevice>(stOptions);
        s_pServer = std::make_unique<vtsim::WebServer>(*s_pDevice, 0);
    }
    return *s_pServer;
}

bool goodRequest(int p_nPort)
{
    return simtest::httpSend(p_nPort, "GET", "/api/status", {}, "").nStatus == 200;
}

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
               {"page server: p99 of 200 clients against 50", "Crowd/200/iterations:3/manual_time",
                "Crowd/50/iterations:3/manual_time", 3.0});
