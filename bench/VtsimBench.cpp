// vtsim against what it drives. StartToPrompt: the simulator started on a
// terminal until its first prompt, which includes init's pass of the sensor
// thread, against that one-second pass alone (the floor). SetScript against
// SetDirect: 1000 "set" commands run as a script through the command shell,
// against the same 1000 setParameter calls made directly on the library.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "BenchPairs.h"
#include "QuietStdout.h"
#include "ISensorController.h"
#include "SensorKeys.h"
#include "Shell.h"
#include "SimDevice.h"
#include "TavrinTime.h"

namespace {

constexpr int kSets = 1000;

// Reads the terminal until the prompt shows; false when it never does.
bool waitForPrompt(int p_nMaster)
{
    std::string strScreen;
    for (;;) {
        pollfd stFd{p_nMaster, POLLIN, 0};
        if (poll(&stFd, 1, 20000) <= 0)
            return false;
        char szBuffer[4096];
        ssize_t nRead = read(p_nMaster, szBuffer, sizeof(szBuffer));
        if (nRead <= 0)
            return false;
        strScreen.append(szBuffer, static_cast<size_t>(nRead));
        if (strScreen.find("vtsim> ") != std::string::npos)
            return true;
    }
}

void StartToPrompt(benchmark::State& p_objState)
{
    for (auto _ : p_objState) {
        int nMaster = -1;
        pid_t nChild = forkpty(&nMaster, nullptr, nullptr, nullptr);
        if (nChild == 0) {
            setenv("TERM", "dumb", 1);
            execl(VTSIM_PATH, VTSIM_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
        bool bPrompt = waitForPrompt(nMaster);
        p_objState.PauseTiming();
        if (write(nMaster, "\x04", 1) != 1 || !bPrompt)
            p_objState.SkipWithError("no prompt");
        waitpid(nChild, nullptr, 0);
        close(nMaster);
        p_objState.ResumeTiming();
    }
}
BENCHMARK(StartToPrompt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One simulated camera for both sides of the set comparison; its start
// prints are kept off the benchmark's table.
vtsim::SimDevice& device()
{
    static std::unique_ptr<vtsim::SimDevice> s_pDevice;
    if (!s_pDevice) {
        vtsim::SimOptions stOptions;
        stOptions.strFactoryDir = VT_SOURCE_DIR "/data/device";
        stOptions.strProfile = VT_SOURCE_DIR "/data/device/S2M.profile";
        stOptions.bCaptureConsole = false;
        vt::QuietStdout objQuiet;
        s_pDevice = std::make_unique<vtsim::SimDevice>(stOptions);
    }
    return *s_pDevice;
}

int value(int p_nIndex) { return p_nIndex % 101; }

void SetScript(benchmark::State& p_objState)
{
    vtsim::SimDevice& objDevice = device();
    std::string strScript;
    for (int i = 0; i < kSets; ++i)
        strScript += "set KEY_BRIGHTNESS " + std::to_string(value(i)) + "\n";
    FILE* pNull = fopen("/dev/null", "w");
    vtsim::Session objSession(objDevice, pNull, false);
    for (auto _ : p_objState) {
        std::istringstream objScript(strScript);
        if (vtsim::runScript(objSession, objScript, "bench") != vtsim::kExitOk)
            p_objState.SkipWithError("a set failed");
    }
    fclose(pNull);
    p_objState.SetItemsProcessed(p_objState.iterations() * kSets);
}
BENCHMARK(SetScript)->Unit(benchmark::kMillisecond);

void SetDirect(benchmark::State& p_objState)
{
    ISensorController& objController = device().host().controller();
    for (auto _ : p_objState) {
        for (int i = 0; i < kSets; ++i)
            if (objController.setParameter(KEY_BRIGHTNESS, value(i), true) != SNS_SUCCESS)
                p_objState.SkipWithError("a set failed");
    }
    p_objState.SetItemsProcessed(p_objState.iterations() * kSets);
}
BENCHMARK(SetDirect)->Unit(benchmark::kMillisecond);

// The floor of a start: the one-second pass init waits for.
void OneSecondPass(benchmark::State& p_objState)
{
    for (auto _ : p_objState)
        TavrinTime::wait(TavrinTime(1, 0));
}
BENCHMARK(OneSecondPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

VT_BENCH_PAIRS({"vtsim start to its first prompt", "StartToPrompt/iterations:5/real_time",
                "OneSecondPass/iterations:5/real_time"},
               {"1000 set commands of a script", "SetScript", "SetDirect"});
