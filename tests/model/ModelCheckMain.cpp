// model-check: the sensor controller against the model of its contract.
// Random sessions from a seed run on a fresh test device and on the model
// side by side, compared after every step; the first divergence is shrunk
// to a short vtsim script with expect lines. --concurrent runs host threads
// against the clock instead and checks what must hold at quiet points.
// Runs only inside the device sandbox (tools/model-check starts it there).

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "ConcurrentCheck.h"
#include "SandboxGuard.h"
#include "SessionRun.h"

namespace {

const char* const kUsage =
    "usage: model-check [--seconds N | --minutes N] [--seed S] [--old RULES] [--concurrent]\n"
    "                   [--script FILE] [--shrink-seconds N] [--stats] [--factory DIR]\n"
    "                   [--profile FILE]\n"
    "\n"
    "Runs random sessions of host operations, clock moves, sensor-thread passes,\n"
    "faults and power cuts on a fresh test device and on the model of the\n"
    "controller's contract side by side, for N seconds (default 20), and compares\n"
    "them after every step. The first divergence is shrunk and printed as a vtsim\n"
    "script with expect lines (also written to FILE); exit status 1. The same seed\n"
    "makes the same sessions.\n"
    "\n"
    "  --old RULES        the model keeps the contract without these mends, for a\n"
    "                     tree that lacks them: 23.2,23.6,24.1,24.3,24.4 (24.3 is\n"
    "                     24.3a,24.3b,24.3c; 24.4 is 24.4a,24.4b,24.4c), and the\n"
    "                     faults this check found: pairs,first-refusal,one-shot,\n"
    "                     scheme0-saved, and isp-refusal (ControllerModel.h says\n"
    "                     each)\n"
    "  --concurrent       host threads, a slow video module and the clock flipping\n"
    "                     under the sensor thread; what must hold is checked at\n"
    "                     quiet points\n"
    "  --shrink-seconds N the time the shrinking may take (default 120)\n"
    "  --stats            how often the sessions reached each path of the contract\n";

struct Options {
    double dSeconds = 20;
    uint64_t nSeed = 0;
    bool bSeed = false;
    bool bConcurrent = false;
    bool bStats = false;
    double dShrinkSeconds = 120;
    std::string strScript;
    model::Setup stSetup;
};

[[noreturn]] void usage(const std::string& p_strMessage)
{
    fprintf(stderr, "model-check: %s\n%s", p_strMessage.c_str(), kUsage);
    exit(2);
}

double number(const char* p_pszText, const char* p_pszOption)
{
    char* pEnd = nullptr;
    double dValue = strtod(p_pszText, &pEnd);
    if (*p_pszText == '\0' || *pEnd != '\0' || !(dValue > 0) || dValue > 1e7)
        usage(std::string(p_pszOption) + ": '" + p_pszText + "' is not a number above 0");
    return dValue;
}

Options parse(int argc, char** argv)
{
    Options stOptions;
    stOptions.stSetup.strFactoryDir = MODEL_FACTORY_DIR;
    stOptions.stSetup.strProfile = MODEL_PROFILE;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage("missing the value of " + strArg);
            return argv[++i];
        };
        if (strArg == "-h" || strArg == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (strArg == "--seconds") {
            stOptions.dSeconds = number(value(), "--seconds");
        } else if (strArg == "--minutes") {
            stOptions.dSeconds = 60 * number(value(), "--minutes");
        } else if (strArg == "--seed") {
            const char* pszSeed = value();
            char* pEnd = nullptr;
            stOptions.nSeed = strtoull(pszSeed, &pEnd, 10);
            if (*pszSeed == '\0' || *pEnd != '\0')
                usage(std::string("--seed: '") + pszSeed + "' is not a decimal number");
            stOptions.bSeed = true;
        } else if (strArg == "--old") {
            std::string strUnknown;
            if (!stOptions.stSetup.stRules.turnOff(value(), strUnknown))
                usage("--old: no rule '" + strUnknown + "' (see --help)");
        } else if (strArg == "--stats") {
            stOptions.bStats = true;
        } else if (strArg == "--concurrent") {
            stOptions.bConcurrent = true;
        } else if (strArg == "--script") {
            stOptions.strScript = value();
        } else if (strArg == "--shrink-seconds") {
            stOptions.dShrinkSeconds = number(value(), "--shrink-seconds");
        } else if (strArg == "--factory") {
            stOptions.stSetup.strFactoryDir = value();
        } else if (strArg == "--profile") {
            stOptions.stSetup.strProfile = value();
        } else {
            usage("unknown argument " + strArg);
        }
    }
    if (!stOptions.bSeed) {
        auto nNow = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        stOptions.nSeed = (nNow ^ (static_cast<uint64_t>(getpid()) << 32)) % 1000000000000ULL;
    }
    return stOptions;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using Clock = std::chrono::steady_clock;

double since(Clock::time_point p_objBegin)
{
    return std::chrono::duration<double>(Clock::now() - p_objBegin).count();
}

int sequential(const Options& p_stOptions, FILE* p_pOut)
{
    model::Camera stCamera = model::readCamera(p_stOptions.stSetup);
    model::Generator objGenerator(stCamera.stWorld, p_stOptions.nSeed);
    Clock::time_point objBegin = Clock::now();
    size_t nSessions = 0;
    size_t nSteps = 0;
    std::map<std::string, long> mapPaths;
    auto fnStats = [&] {
        if (!p_stOptions.bStats)
            return;
        fprintf(p_pOut, "model-check: paths of the contract the sessions reached:\n");
        for (const auto& [strPath, nCount] : mapPaths)
            fprintf(p_pOut, "  %8ld  %s\n", nCount, strPath.c_str());
    };
    while (since(objBegin) < p_stOptions.dSeconds) {
        std::vector<model::Step> vecSteps;
        std::optional<model::Divergence> optFound =
            model::runRandom(stCamera, p_stOptions.stSetup, objGenerator, vecSteps, &mapPaths);
        ++nSessions;
        nSteps += vecSteps.size();
        if (!optFound)
            continue;
        fnStats();
        double dFound = since(objBegin);
        size_t nFoundSteps = static_cast<size_t>(optFound->nStep + 1);
        fprintf(
            p_pOut,
            "model-check: divergence after %.1f s, in session %zu at step %zu (%zu steps before it in all)\n",
            dFound, nSessions, nFoundSteps, nSteps - vecSteps.size() + nFoundSteps);
        fflush(p_pOut);
        Clock::time_point objShrink = Clock::now();
        model::Shrunk stShrunk =
            model::shrink(stCamera, p_stOptions.stSetup, vecSteps, *optFound, p_stOptions.dShrinkSeconds);
        fprintf(p_pOut, "model-check: shrunk from %zu steps to %zu in %.1f s (%d runs)\n", nFoundSteps,
                stShrunk.steps.size(), since(objShrink), stShrunk.nRuns);
        std::string strScript =
            model::script(stCamera, p_stOptions.stSetup, p_stOptions.nSeed, nFoundSteps, stShrunk);
        fprintf(p_pOut,
                "model-check: time to first divergence %.1f s, steps %zu before shrinking, %zu after\n",
                dFound, nFoundSteps, stShrunk.steps.size());
        fprintf(p_pOut, "----- vtsim script -----\n%s----- end -----\n", strScript.c_str());
        if (!p_stOptions.strScript.empty()) {
            std::ofstream objOut(p_stOptions.strScript);
            objOut << strScript;
            fprintf(p_pOut, "model-check: script written to %s\n", p_stOptions.strScript.c_str());
        }
        return 1;
    }
    fprintf(p_pOut, "model-check: no divergence in %zu sessions (%zu steps) in %.1f s\n", nSessions, nSteps,
            since(objBegin));
    fnStats();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options stOptions = parse(argc, argv);
    std::string strProblem = vt::sandboxProblem();
    if (!strProblem.empty()) {
        fprintf(stderr, "model-check: %s: start it with tools/model-check\n", strProblem.c_str());
        return 2;
    }
    // The simulated camera takes standard output over for the library's
    // prints while it lives: the check writes to a descriptor of its own.
    FILE* pOut = fdopen(dup(STDOUT_FILENO), "w");
    if (pOut == nullptr) {
        perror("model-check: standard output");
        return 2;
    }
    setvbuf(pOut, nullptr, _IOLBF, 0);
    // What the library's shell commands say on standard error ("rm: cannot
    // remove ..." on a read-only flash) is the device's, not the check's.
    // A sanitizer reports there too: then it stays.
    int nNull = kSanitized ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nNull >= 0) {
        dup2(nNull, STDERR_FILENO);
        close(nNull);
    }
    std::string strOld = stOptions.stSetup.stRules.offList();
    fprintf(pOut, "model-check: seed %llu (--seed %llu makes the same sessions)%s, %s mode, %.0f s\n",
            static_cast<unsigned long long>(stOptions.nSeed),
            static_cast<unsigned long long>(stOptions.nSeed),
            strOld.empty() ? "" : (", rules off: " + strOld).c_str(),
            stOptions.bConcurrent ? "concurrent" : "sequential", stOptions.dSeconds);
    try {
        int nStatus = stOptions.bConcurrent ? model::concurrentCheck(stOptions.stSetup, stOptions.nSeed,
                                                                     stOptions.dSeconds, pOut)
                                            : sequential(stOptions, pOut);
        fclose(pOut);
        return nStatus;
    } catch (const std::exception& e) {
        fprintf(pOut, "model-check: %s\n", e.what());
        fclose(pOut);
        return 2;
    }
}
