// vtsim test against what it cannot do without, on cores of this machine
// that are free at the start (those with the most idle time, the program
// pinned to them).
//
// ScriptCpu against ScriptFloor: the CPU time a script costs when the
// runner runs it (its share of the runner, of the sandbox's start, of the
// device's copy and of vtsim) against a bare bubblewrap with the same
// binds starting vtsim on a device seeded beforehand, the copy not
// counted; a trivial script, so that all of it is cost of the start.
// Limit 1.5x.
//
// Workers against OneWorker: the runner on N workers pinned to N free
// cores against one worker pinned to one of them, on the example tests
// (the four of sim/examples, copies of each, compared with their traces).
// The ratio is one over the speed-up, held to 1 / (0.8 N).
//
// VTSIM_TEST_BENCH_WORKERS sets N (default 4, at most the free cores);
// VTSIM_TEST_BENCH_SCRIPTS the number of scripts of each side (default 24
// and 8 per worker; the test suite's brief run takes 8).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchPairs.h"
#include "ChildProgram.h"
#include "DeviceSandbox.h"

namespace fs = std::filesystem;

namespace {

const std::string kFolder = "/tmp/vtsim-test-bench";
const char* const kExamples[] = {"style-change", "day-of-schemes", "factory-reset", "rtcsync"};

int envNumber(const char* p_pszName, int p_nDefault)
{
    const char* pszValue = getenv(p_pszName);
    int nValue = pszValue != nullptr ? atoi(pszValue) : 0;
    return nValue > 0 ? nValue : p_nDefault;
}

// The allowed cores with the most idle time over a short look, most idle
// first.
std::vector<int> freeCores()
{
    auto idleTimes = [] {
        std::vector<std::pair<unsigned long long, unsigned long long>> vecTimes;  // idle, total per core
        std::ifstream objStat("/proc/stat");
        for (std::string strLine; std::getline(objStat, strLine);) {
            if (strLine.rfind("cpu", 0) != 0 || !isdigit(static_cast<unsigned char>(strLine[3])))
                continue;
            std::istringstream objFields(strLine);
            std::string strName;
            objFields >> strName;
            unsigned long long nTotal = 0, nIdle = 0, nValue = 0;
            for (int i = 0; objFields >> nValue; ++i) {
                nTotal += nValue;
                if (i == 3 || i == 4)
                    nIdle += nValue;
            }
            size_t nCore = std::stoul(strName.substr(3));
            vecTimes.resize(std::max(vecTimes.size(), nCore + 1));
            vecTimes[nCore] = {nIdle, nTotal};
        }
        return vecTimes;
    };
    auto vecBefore = idleTimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto vecAfter = idleTimes();
    cpu_set_t stAllowed;
    CPU_ZERO(&stAllowed);
    sched_getaffinity(0, sizeof(stAllowed), &stAllowed);
    std::vector<std::pair<double, int>> vecIdle;
    for (size_t i = 0; i < vecAfter.size() && i < vecBefore.size(); ++i) {
        if (!CPU_ISSET(i, &stAllowed))
            continue;
        double dTotal = static_cast<double>(vecAfter[i].second - vecBefore[i].second);
        double dIdle = static_cast<double>(vecAfter[i].first - vecBefore[i].first);
        vecIdle.push_back({dTotal > 0 ? dIdle / dTotal : 0, static_cast<int>(i)});
    }
    std::sort(vecIdle.rbegin(), vecIdle.rend());
    std::vector<int> vecCores;
    for (const auto& stCore : vecIdle)
        vecCores.push_back(stCore.second);
    // What the figures were taken under.
    double dLoad[3] = {};
    getloadavg(dLoad, 3);
    fprintf(stderr, "VtsimTestBench: load average %.2f %.2f %.2f; the freest cores:", dLoad[0], dLoad[1],
            dLoad[2]);
    for (size_t i = 0; i < vecIdle.size() && i < 8; ++i)
        fprintf(stderr, " %d (%.0f %% idle)", vecIdle[i].second, 100 * vecIdle[i].first);
    fprintf(stderr, "\n");
    return vecCores;
}

// Every process this one starts, and all they start, are waited for by
// someone: orphans come here.
bool adoptOrphans()
{
    static const bool s_bAdopting = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    return s_bAdopting;
}

const std::vector<int>& cores()
{
    static const std::vector<int> s_vecCores = freeCores();
    return s_vecCores;
}

unsigned workers()
{
    size_t nAsked = static_cast<size_t>(envNumber("VTSIM_TEST_BENCH_WORKERS", 4));
    if (nAsked > cores().size())
        fprintf(stderr, "VtsimTestBench: %zu workers asked for, %zu cores allowed\n", nAsked, cores().size());
    return static_cast<unsigned>(std::min(nAsked, cores().size()));
}

// Runs p_vecArgv pinned to p_vecCores, with p_strIn on standard input and
// its output thrown away; the CPU time it and everything it waited for
// took, or -1 when it did not exit with 0.
double childCpu(const std::vector<std::string>& p_vecArgv, const std::vector<int>& p_vecCores,
                const std::string& p_strIn = "/dev/null", const std::vector<std::string>& p_vecEnv = {})
{
    cpu_set_t stSaved, stPinned;
    sched_getaffinity(0, sizeof(stSaved), &stSaved);
    CPU_ZERO(&stPinned);
    for (int nCore : p_vecCores)
        CPU_SET(nCore, &stPinned);
    vt::CStrings objArgv(p_vecArgv), objEnv(vt::environmentWith(p_vecEnv));
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, 0, p_strIn.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&stActions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&stActions, 2, (kFolder + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    adoptOrphans();
    rusage stBefore{}, stAfter{};
    getrusage(RUSAGE_CHILDREN, &stBefore);
    // The child keeps the mask of the thread that starts it.
    sched_setaffinity(0, sizeof(stPinned), &stPinned);
    pid_t nChild = -1;
    int nSpawn = posix_spawnp(&nChild, objArgv.get()[0], &stActions, nullptr, objArgv.get(), objEnv.get());
    sched_setaffinity(0, sizeof(stSaved), &stSaved);
    posix_spawn_file_actions_destroy(&stActions);
    int nStatus = 0;
    bool bPassed = nSpawn == 0 && waitpid(nChild, &nStatus, 0) == nChild && WIFEXITED(nStatus) &&
                   WEXITSTATUS(nStatus) == 0;
    // What the child left running when it ended came to this process (a
    // sandbox's first process, which bubblewrap does not wait for): its
    // time counts once it is waited for too.
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    if (!bPassed)
        return -1;
    getrusage(RUSAGE_CHILDREN, &stAfter);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(stAfter.ru_utime) - seconds(stBefore.ru_utime) + seconds(stAfter.ru_stime) -
           seconds(stBefore.ru_stime);
}

std::string lastError() { return vt::readFile(kFolder + ".err").substr(0, 300); }

// A folder of p_nCount scripts: copies of the examples with their traces,
// or of a trivial script.
std::string writeScripts(const std::string& p_strName, int p_nCount, bool p_bExamples)
{
    std::string strFolder = kFolder + "/" + p_strName;
    if (vt::isFolder(strFolder))
        return strFolder;
    vt::makeDirs(strFolder);
    for (const char* pszExample : kExamples)
        vt::copyFile(vt::sourcePath(std::string("sim/examples/") + pszExample + ".trace"),
                     strFolder + "/" + pszExample + ".trace");
    for (int i = 0; i < p_nCount; ++i) {
        std::string strName = p_bExamples ? kExamples[i % 4] : "trivial";
        std::string strText = p_bExamples ? vt::readFile(vt::sourcePath("sim/examples/" + strName + ".vt"))
                                          : std::string("expect KEY_BRIGHTNESS 50\n");
        vt::writeFile(strFolder + "/" + std::to_string(1000 + i) + "-" + strName + ".vt", strText);
    }
    return strFolder;
}

int trivialScripts() { return envNumber("VTSIM_TEST_BENCH_SCRIPTS", 24); }
int exampleScripts() { return envNumber("VTSIM_TEST_BENCH_SCRIPTS", 8 * static_cast<int>(workers())); }

void ScriptCpu(benchmark::State& p_objState)
{
    std::string strFolder = writeScripts("trivial", trivialScripts(), false);
    for (auto _ : p_objState) {
        double dCpu = childCpu({VTSIM_TEST_PATH, "--jobs", "1", strFolder}, {cores().front()});
        if (dCpu < 0) {
            p_objState.SkipWithError(("the runner failed: " + lastError()).c_str());
            return;
        }
        p_objState.SetIterationTime(dCpu / trivialScripts());
    }
}

// The bare bubblewrap of a device sandbox: the command tools/sandbox
// starts, without the capability drop in front of it, its folders those
// of p_strFolder.
std::vector<std::string> bareSandbox(const std::string& p_strFolder)
{
    static std::vector<std::string> s_vecPrinted;
    if (s_vecPrinted.empty()) {
        std::string strPrinted = kFolder + ".print";
        std::string strCommand = "bash " + vt::sourcePath("tools/sandbox") +
                                 " --print --state /@state@ --scratch /@scratch@ > " + strPrinted;
        if (system(strCommand.c_str()) != 0)
            return {};
        std::string strWords = vt::readFile(strPrinted);
        for (size_t nStart = 0, nEnd; (nEnd = strWords.find('\0', nStart)) != std::string::npos;
             nStart = nEnd + 1)
            s_vecPrinted.push_back(strWords.substr(nStart, nEnd - nStart));
    }
    const std::pair<std::string, std::string> kMarks[] = {{"/@state@", p_strFolder + "/state"},
                                                          {"/@scratch@", p_strFolder + "/scratch"}};
    std::vector<std::string> vecCommand;
    bool bBwrap = false;
    for (std::string strWord : s_vecPrinted) {
        bBwrap = bBwrap || strWord == "bwrap";
        if (!bBwrap)
            continue;
        for (const auto& stMark : kMarks)
            if (strWord.rfind(stMark.first, 0) == 0)
                strWord = stMark.second + strWord.substr(stMark.first.size());
        vecCommand.push_back(strWord);
    }
    return vecCommand;
}

void makeSandboxFolders(const std::string& p_strFolder)
{
    for (const char* pszSub : {"/state/mnt", "/state/hd1", "/scratch/tmp"})
        vt::makeDirs(p_strFolder + pszSub);
    vt::writeFile(p_strFolder + "/scratch/marker", "device sandbox\n");
}

// A device seeded with the shipped factory files, once.
const std::string& seededDevice()
{
    static std::string s_strSeeded;
    if (s_strSeeded.empty()) {
        std::string strFolder = kFolder + "/seeded";
        makeSandboxFolders(strFolder);
        std::vector<std::string> vecCommand = bareSandbox(strFolder);
        vecCommand.insert(vecCommand.end(), {VTSIM_PATH, "--seed"});
        if (childCpu(vecCommand, cores(), "/dev/null", {"TMPDIR=/tmp"}) >= 0)
            s_strSeeded = strFolder + "/state";
    }
    return s_strSeeded;
}

void ScriptFloor(benchmark::State& p_objState)
{
    std::string strScript = writeScripts("trivial", trivialScripts(), false) + "/1000-trivial.vt";
    if (seededDevice().empty()) {
        p_objState.SkipWithError(("cannot seed a device: " + lastError()).c_str());
        return;
    }
    for (auto _ : p_objState) {
        double dCpu = 0;
        for (int i = 0; i < trivialScripts(); ++i) {
            // A fresh copy of the seeded device, which is not counted: it
            // is no work of the child.
            std::string strRun = kFolder + "/floor";
            fs::remove_all(strRun);
            makeSandboxFolders(strRun);
            for (const char* pszPart : {"mnt", "hd1"})
                fs::copy(seededDevice() + "/" + pszPart, strRun + "/state/" + pszPart,
                         fs::copy_options::recursive);
            std::vector<std::string> vecCommand = bareSandbox(strRun);
            vecCommand.insert(vecCommand.end(),
                              {VTSIM_PATH, "--stepped", "--script-name", "x.vt", "-f", "-"});
            double dOne = childCpu(vecCommand, {cores().front()}, strScript, {"TMPDIR=/tmp"});
            if (dOne < 0) {
                p_objState.SkipWithError(("the bare sandbox failed: " + lastError()).c_str());
                return;
            }
            dCpu += dOne;
        }
        p_objState.SetIterationTime(dCpu / trivialScripts());
    }
}

void runOnCores(benchmark::State& p_objState, unsigned p_nJobs)
{
    std::string strFolder = writeScripts("examples", exampleScripts(), true);
    std::vector<int> vecCores(cores().begin(), cores().begin() + p_nJobs);
    for (auto _ : p_objState) {
        auto objBegin = std::chrono::steady_clock::now();
        if (childCpu({VTSIM_TEST_PATH, "--jobs", std::to_string(p_nJobs), strFolder}, vecCores) < 0) {
            p_objState.SkipWithError(("a script failed: " + lastError()).c_str());
            return;
        }
        p_objState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count());
    }
    p_objState.counters["scripts"] = exampleScripts();
    p_objState.counters["workers"] = p_nJobs;
}

void Workers(benchmark::State& p_objState) { runOnCores(p_objState, workers()); }
void OneWorker(benchmark::State& p_objState) { runOnCores(p_objState, 1); }

}  // namespace

BENCHMARK(ScriptCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ScriptFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Workers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OneWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// The workers asked for: the pair's name and limit are fixed before the
// free cores are looked for.
int askedWorkers() { return envNumber("VTSIM_TEST_BENCH_WORKERS", 4); }

const char* workersPair()
{
    static const std::string s_strName =
        "vtsim test, " + std::to_string(askedWorkers()) + " workers against 1";
    return s_strName.c_str();
}

}  // namespace

VT_BENCH_PAIRS({"vtsim test, a script's CPU", "ScriptCpu/iterations:1/manual_time",
                "ScriptFloor/iterations:1/manual_time", 1.5},
               {workersPair(), "Workers/iterations:1/manual_time", "OneWorker/iterations:1/manual_time",
                1 / (0.8 * askedWorkers())});
