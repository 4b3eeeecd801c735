// Wall time of one rtcsync run against the simulated bus (preloaded), and
// the bus transfers it needs, counted from the bus log, beside the count
// of the plain register protocol without the consistency read of the time.
// Runs only inside the device sandbox (tools/bench), with the clock
// capability dropped once more around the program.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kLogPath = "/tmp/rtcsync-bench.log";

std::string exeDir()
{
    char path[4096] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/'));
}

// One run; the number of read and write transfers in its log, -1 when
// the run failed.
long runOnce(const std::vector<std::string>& p_sim)
{
    unlink(kLogPath);
    std::string dir = exeDir();
    std::vector<std::string> argv = {"/usr/bin/setpriv",
                                     "--inh-caps=-sys_time",
                                     "--bounding-set=-sys_time",
                                     "/usr/bin/env",
                                     "LD_PRELOAD=" + dir + "/../lib/libi2c_sim.so",
                                     "TZ=UTC0",
                                     std::string("I2C_SIM_LOG=") + kLogPath};
    argv.insert(argv.end(), p_sim.begin(), p_sim.end());
    argv.push_back(dir + "/rtcsync");
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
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

void runBench(benchmark::State& p_state, std::vector<std::string> p_sim, long p_nProtocol)
{
    if (access("/.vistune-sandbox", F_OK) != 0) {
        p_state.SkipWithError("run it inside the device sandbox (tools/bench)");
        return;
    }
    long transfers = 0;
    for (auto _ : p_state) {
        transfers = runOnce(p_sim);
        if (transfers < 0) {
            p_state.SkipWithError("rtcsync failed");
            return;
        }
    }
    p_state.counters["transfers"] = static_cast<double>(transfers);
    p_state.counters["protocol"] = static_cast<double>(p_nProtocol);
    p_state.counters["extra"] = static_cast<double>(transfers - p_nProtocol);
}

void BM_RtcsyncValidChip(benchmark::State& p_state)
{
    runBench(p_state, {"I2C_SIM_TIME=2024-02-29 13:05:09 4"}, kPlainRun);
}

// A second passes between the seconds' digits: the time is read twice.
void BM_RtcsyncTickDuringRead(benchmark::State& p_state)
{
    runBench(p_state, {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_TICK_AT=17"}, kPlainRun);
}

void BM_RtcsyncVoltageLoss(benchmark::State& p_state)
{
    runBench(p_state, {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_VLF=set"}, kVoltageLossRun);
}

}  // namespace

BENCHMARK(BM_RtcsyncValidChip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcsyncTickDuringRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcsyncVoltageLoss)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
