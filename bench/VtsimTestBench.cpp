// vtsim test on all cores against the same scripts run one after another:
// 100 scripts (the example tests, 25 copies of each, every copy compared
// with its example's trace), each on a fresh device in a sandbox of its
// own. The ratio of the two is one over the speed-up of running them in
// parallel. VTSIM_TEST_BENCH_SCRIPTS sets another number of scripts (the
// test suite's brief run takes 8).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPairs.h"
#include "DeviceSandbox.h"

extern char** environ;

namespace {

const char* const kFolder = "/tmp/vtsim-test-bench";
const char* const kReport = "/tmp/vtsim-test-bench.out";
const char* const kExamples[] = {"style-change", "day-of-schemes", "factory-reset", "rtcsync"};

int scriptCount()
{
    const char* pszCount = getenv("VTSIM_TEST_BENCH_SCRIPTS");
    int nCount = pszCount != nullptr ? atoi(pszCount) : 0;
    return nCount > 0 ? nCount : 100;
}

// The copies name their example's trace where it lies.
void writeScripts()
{
    static bool s_bWritten = false;
    if (s_bWritten)
        return;
    vt::makeDirs(kFolder);
    for (int i = 0; i < scriptCount(); ++i) {
        std::string strExample = kExamples[i % 4];
        std::string strText = vt::readFile(vt::sourcePath("sim/examples/" + strExample + ".vt"));
        std::string strTag = "# trace: " + strExample + ".trace";
        size_t nAt = strText.find(strTag);
        if (nAt != std::string::npos)
            strText.replace(nAt, strTag.size(),
                            "# trace: " + vt::sourcePath("sim/examples/" + strExample + ".trace"));
        vt::writeFile(std::string(kFolder) + "/" + std::to_string(1000 + i) + "-" + strExample + ".vt",
                      strText);
    }
    s_bWritten = true;
}

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// The runner on the scripts, its report kept aside; true when all passed.
bool runScripts(unsigned p_nJobs)
{
    std::vector<std::string> vecArgs = {VTSIM_TEST_PATH, "--jobs", std::to_string(p_nJobs), kFolder};
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecArgs)
        vecArgv.push_back(&strArg[0]);
    vecArgv.push_back(nullptr);
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, 1, kReport, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t nChild = -1;
    int nSpawn = posix_spawn(&nChild, vecArgv[0], &stActions, nullptr, vecArgv.data(), environ);
    posix_spawn_file_actions_destroy(&stActions);
    int nStatus = 0;
    return nSpawn == 0 && waitpid(nChild, &nStatus, 0) == nChild && WIFEXITED(nStatus) &&
           WEXITSTATUS(nStatus) == 0;
}

void measure(benchmark::State& p_objState, unsigned p_nJobs)
{
    writeScripts();
    for (auto _ : p_objState) {
        if (runScripts(p_nJobs))
            continue;
        // The first line of the report that is not a pass says why.
        std::istringstream objReport(vt::readFile(kReport));
        std::string strLine;
        while (std::getline(objReport, strLine) && strLine.rfind("passed ", 0) == 0) {
        }
        p_objState.SkipWithError(("a script failed: " + strLine).c_str());
        return;
    }
    p_objState.counters["scripts"] = scriptCount();
    p_objState.counters["jobs"] = p_nJobs;
}

void AllCores(benchmark::State& p_objState) { measure(p_objState, cores()); }
void OneAfterAnother(benchmark::State& p_objState) { measure(p_objState, 1); }

}  // namespace

BENCHMARK(AllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

VT_BENCH_PAIRS({"vtsim test on all cores, one by one", "AllCores/iterations:1/real_time",
                "OneAfterAnother/iterations:1/real_time"});
