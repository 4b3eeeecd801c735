// Wall time of one rtcsync run against the simulated bus (preloaded), with
// the floor of starting a program that does nothing (true) the same way.
// The code side also counts the bus transfers it needs from the bus log,
// beside the count of the plain register protocol without the consistency
// read of the time. The clock capability is dropped once more around each
// program, on top of the sandbox's own drop.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "ChildProgram.h"

namespace {

const char* const kLogPath = "/tmp/rtcsync-bench.log";

// Starts p_program as rtcsync is started on the workstation and waits for
// it; false when it could not run or did not exit with 0.
bool runProgram(const char* p_program, const std::vector<std::string>& p_sim)
{
    unlink(kLogPath);
    std::vector<std::string> vecSettings = {"TZ=UTC0", std::string("I2C_SIM_LOG=") + kLogPath};
    vecSettings.insert(vecSettings.end(), p_sim.begin(), p_sim.end());
    vt::CStrings argv(vt::preloadedCommand(p_program, I2C_SIM_PATH, ""));
    vt::CStrings env(vt::preloadedEnvironment(vecSettings));
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execve(argv.get()[0], argv.get(), env.get());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Read and write transfers in the bus log of the last run.
long loggedTransfers()
{
    std::ifstream log(kLogPath);
    long transfers = 0;
    std::string line;
    while (std::getline(log, line))
        if (line.rfind("read ", 0) == 0 || line.rfind("write ", 0) == 0)
            ++transfers;
    return transfers;
}

// Transfers of the plain protocol: a register read is 2, a read-modify-
// write 3. checkVLF reads the flag (2); initRTCControl does four
// read-modify-writes (12); the time is six BCD fields of two reads each
// and the weekday (26). A voltage loss adds the flag's clearing (3), the
// reset (STOP 3, six fields written 6 and read back 4, the weekday 3 + 2,
// STOP 3: 71) and the flag's second read (2).
constexpr long kPlainRun = 2 + 12 + 26;
constexpr long kVoltageLossRun = kPlainRun + 3 + 71 + 2;

const char* const kChipTime = "I2C_SIM_TIME=2024-02-29 13:05:09 4";

void runRtcsync(benchmark::State& p_state, std::vector<std::string> p_sim, long p_nProtocol)
{
    for (auto _ : p_state) {
        if (!runProgram(RTCSYNC_PATH, p_sim)) {
            p_state.SkipWithError("rtcsync failed");
            return;
        }
    }
    const long transfers = loggedTransfers();
    p_state.counters["transfers"] = static_cast<double>(transfers);
    p_state.counters["protocol"] = static_cast<double>(p_nProtocol);
    p_state.counters["extra"] = static_cast<double>(transfers - p_nProtocol);
}

void BM_ProgramStart(benchmark::State& p_state)
{
    for (auto _ : p_state) {
        if (!runProgram("/bin/true", {kChipTime})) {
            p_state.SkipWithError("true failed");
            return;
        }
    }
}

void BM_RtcsyncValidChip(benchmark::State& p_state) { runRtcsync(p_state, {kChipTime}, kPlainRun); }

// A second passes between the seconds' digits: the time is read twice.
void BM_RtcsyncTickDuringRead(benchmark::State& p_state)
{
    runRtcsync(p_state, {kChipTime, "I2C_SIM_TICK_AT=17"}, kPlainRun);
}

void BM_RtcsyncVoltageLoss(benchmark::State& p_state)
{
    runRtcsync(p_state, {kChipTime, "I2C_SIM_VLF=set"}, kVoltageLossRun);
}

}  // namespace

BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcsyncValidChip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcsyncTickDuringRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcsyncVoltageLoss)->Unit(benchmark::kMillisecond)->UseRealTime();

VT_BENCH_PAIRS({"rtcsync, valid chip", "BM_RtcsyncValidChip/real_time", "BM_ProgramStart/real_time"},
               {"rtcsync, tick during the read", "BM_RtcsyncTickDuringRead/real_time",
                "BM_ProgramStart/real_time"},
               {"rtcsync, voltage loss", "BM_RtcsyncVoltageLoss/real_time", "BM_ProgramStart/real_time"});
