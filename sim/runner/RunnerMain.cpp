// vtsim-test: every *.vt script as a test, each on a fresh simulated camera
// of its own in a device sandbox of its own, as many at a time as the
// machine has cores. One line per script as it ends, a summary, and on
// request a JUnit report for CI. It touches nothing of the device itself:
// only the sandboxes it starts hold a /mnt, /hd1 and /tmp of a camera.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "JUnitReport.h"
#include "ScriptJob.h"
#include "TestScript.h"

namespace {

const char* const kUsage =
    "usage: vtsim test [OPTIONS] [DIR|FILE...]\n"
    "\n"
    "Runs every *.vt script below each DIR (default: the current folder) and each FILE\n"
    "as a test, each on a fresh test device of its own (seeded from the factory files,\n"
    "its clock stepped, see vtsim --stepped) inside a device sandbox of its own, in\n"
    "parallel. A script passes when every line of it succeeds (the expect commands\n"
    "check what the camera shows) and, when it names a trace beside it in a line\n"
    "'# trace: NAME.trace', when its run gives that trace. One line per script, then\n"
    "a summary; exit status 0 when all passed, 1 when one failed, 2 for a command line\n"
    "it cannot follow.\n"
    "\n"
    "  -j, --jobs N            N scripts at a time (default: the machine's cores)\n"
    "  --junit FILE            write the results as JUnit XML\n"
    "  --state-template DIR    every device starts as this state folder (mnt/, hd1/)\n"
    "  --factory DIR           seed the devices with the factory files of DIR\n"
    "  --profile FILE          the simulated ISP's sensor profile\n"
    "  --update-trace          rewrite the traces the scripts name instead of comparing\n"
    "  --timeout S             a script that runs longer is ended and broken (default 300)\n"
    "  -h, --help              this text\n";

// The command line once parsed. nJobs 0 means that no -j was given; it cannot come from the user,
// since number() refuses values below 1 for it.
struct Options {
    vtsim_test::RunSetup stSetup;
    std::vector<std::string> vecPaths;
    std::string strJunit;
    unsigned nJobs = 0;
};

// Ends the process with status 2. main also uses it for what findScripts throws and for an empty
// list of scripts, in each case before a worker thread exists.
[[noreturn]] void usageError(const std::string& p_strMessage)
{
    fprintf(stderr, "vtsim test: %s (vtsim test --help shows the options)\n", p_strMessage.c_str());
    exit(2);
}

double number(const std::string& p_strText, const char* p_pszOption, double p_dLowest)
{
    char* pEnd = nullptr;
    double dValue = strtod(p_strText.c_str(), &pEnd);
    // An empty text needs its own test, because strtod then leaves pEnd on the terminating null as
    // if all had been read. The negated comparison also refuses NaN, which a plain "less than"
    // would let through. The upper bound refuses infinity and keeps the later cast to unsigned in
    // range. "4x" fails on the rest "x"; "2.9" for --jobs passes and is cut to 2.
    if (p_strText.empty() || *pEnd != '\0' || !(dValue >= p_dLowest) || dValue > 1e6)
        usageError(std::string(p_pszOption) + ": '" + p_strText + "' is not a number of at least " +
                   std::to_string(static_cast<int>(p_dLowest)));
    return dValue;
}

Options parseOptions(int argc, char** argv)
{
    Options stOptions;
    stOptions.stSetup.strSandbox = VTSIM_TEST_SANDBOX;
    stOptions.stSetup.strVtsim = VTSIM_TEST_VTSIM;
    stOptions.stSetup.strEmulator = VTSIM_TEST_EMULATOR;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        // Takes the next argument and moves i onto it, so the loop does not see the value again as
        // an option or a path: in "-j 4 a.vt" the 4 is consumed here and the next round starts at
        // a.vt. Call it once per option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError("missing the value of " + strArg);
            return argv[++i];
        };
        // Acts at once: arguments after it are not looked at, but a mistake before it has already
        // ended the program.
        if (strArg == "-h" || strArg == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        } else if (strArg == "-j" || strArg == "--jobs") {
            stOptions.nJobs = static_cast<unsigned>(number(value(), "--jobs", 1));
        } else if (strArg == "--junit") {
            stOptions.strJunit = value();
        } else if (strArg == "--state-template") {
            stOptions.stSetup.strStateTemplate = value();
            // Checked once here, so that a mistyped folder is a usage error with status 2 instead
            // of breaking every script in turn.
            if (!std::filesystem::is_directory(stOptions.stSetup.strStateTemplate))
                usageError("--state-template: " + stOptions.stSetup.strStateTemplate + " is no folder");
        } else if (strArg == "--factory") {
            stOptions.stSetup.strFactory = value();
        } else if (strArg == "--profile") {
            stOptions.stSetup.strProfile = value();
        } else if (strArg == "--update-trace") {
            stOptions.stSetup.bUpdateTraces = true;
        } else if (strArg == "--timeout") {
            stOptions.stSetup.dTimeout = number(value(), "--timeout", 1);
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            // A lone "-" is too short to be an option and is kept as a path.
            usageError("unknown option " + strArg);
        } else {
            stOptions.vecPaths.push_back(strArg);
        }
    }
    if (stOptions.vecPaths.empty())
        stOptions.vecPaths.push_back(".");
    if (stOptions.nJobs == 0)
        stOptions.nJobs = std::max(1u, std::thread::hardware_concurrency());
    return stOptions;
}

std::string duration(double p_dSeconds)
{
    char szTime[32];
    snprintf(szTime, sizeof(szTime), "%.2f s", p_dSeconds);
    return szTime;
}

// What a failed run said after its start lines besides p_strMessage, for
// the console.
std::string tellingLines(const std::string& p_strErr, const std::string& p_strMessage)
{
    std::istringstream objIn(p_strErr);
    std::string strLine, strOut;
    // When the line that ends the start is absent, the run broke while starting, and the start
    // lines are the telling ones: then every line counts from the first. Otherwise the lines up to
    // and including "vtsim: init took" are skipped. The message is left out because the caller has
    // just printed it after the script's name.
    bool bStarted = p_strErr.find("vtsim: init took ") == std::string::npos;
    while (std::getline(objIn, strLine)) {
        if (bStarted && strLine != p_strMessage)
            strOut += "    | " + strLine + "\n";
        else if (strLine.rfind("vtsim: init took ", 0) == 0)
            bStarted = true;
    }
    return strOut;
}

// "trace sim/examples/day.trace rewritten", when vtsim said so.
std::string traceNews(const std::string& p_strErr)
{
    std::istringstream objIn(p_strErr);
    std::string strLine;
    while (std::getline(objIn, strLine))
        if (strLine.rfind("vtsim: trace ", 0) == 0)
            return " (" + strLine.substr(7) + ")";
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    Options stOptions = parseOptions(argc, argv);
    std::vector<vtsim_test::TestScript> vecScripts;
    try {
        vecScripts = vtsim_test::findScripts(stOptions.vecPaths);
    } catch (const std::exception& e) {
        usageError(e.what());
    }
    if (vecScripts.empty())
        usageError("no *.vt script in " + stOptions.vecPaths.front() +
                   (stOptions.vecPaths.size() > 1 ? " ..." : ""));

    auto objBegin = std::chrono::steady_clock::now();
    // Sized before the workers start and not resized after, so each worker can write the element
    // of its own index without a lock, and results stay in the order of the scripts whichever ends
    // first.
    std::vector<vtsim_test::ScriptResult> vecResults(vecScripts.size());
    std::atomic<size_t> nNext{0};
    // Guards the console; taken by a worker for the lines of one script.
    std::mutex objPrint;
    auto fnWork = [&] {
        // The atomic increment hands each index to just one worker. With three scripts and two
        // workers they draw 0 and 1, whoever is done first draws 2, and the draws of 3 and 4 end
        // the loops.
        for (size_t i = nNext++; i < vecScripts.size(); i = nNext++) {
            vecResults[i] = vtsim_test::runTestScript(vecScripts[i], stOptions.stSetup);
            const vtsim_test::ScriptResult& stResult = vecResults[i];
            bool bPassed = stResult.eOutcome == vtsim_test::ScriptResult::Passed;
            std::string strLine =
                std::string(bPassed                                                 ? "passed "
                            : stResult.eOutcome == vtsim_test::ScriptResult::Failed ? "FAILED "
                                                                                    : "BROKEN ") +
                " " + duration(stResult.dSeconds) + "  " + vecScripts[i].strName;
            if (!bPassed)
                strLine +=
                    ": " + stResult.strMessage + "\n" + tellingLines(stResult.strErr, stResult.strMessage);
            else
                strLine += traceNews(stResult.strErr) + "\n";
            // The line is built before the lock is taken, so workers wait for each other only
            // while printing. Holding it over the whole text keeps a failed script's several lines
            // together.
            std::lock_guard<std::mutex> guard(objPrint);
            fputs(strLine.c_str(), stdout);
            fflush(stdout);
        }
    };
    // No more threads than scripts. Both numbers are at least 1 here, since an empty list has
    // already ended the program.
    unsigned nJobs = std::min<unsigned>(stOptions.nJobs, static_cast<unsigned>(vecScripts.size()));
    std::vector<std::thread> vecWorkers;
    for (unsigned i = 0; i < nJobs; ++i)
        vecWorkers.emplace_back(fnWork);
    // The results may be read only after every join: until then workers still write to them. The
    // time taken next is that of the whole run, not the sum of the scripts' times.
    for (std::thread& objWorker : vecWorkers)
        objWorker.join();
    double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();

    size_t nPassed = 0, nFailed = 0;
    for (const vtsim_test::ScriptResult& stResult : vecResults) {
        nPassed += stResult.eOutcome == vtsim_test::ScriptResult::Passed ? 1 : 0;
        nFailed += stResult.eOutcome == vtsim_test::ScriptResult::Failed ? 1 : 0;
    }
    // Whatever neither passed nor failed is broken: five scripts with three passed and one failed
    // leave one.
    size_t nBroken = vecScripts.size() - nPassed - nFailed;
    // The pointers from c_str() belong to temporary strings that live until the end of this whole
    // statement, so the call must not be split into pointers kept beforehand.
    printf("vtsim test: %zu passed, %zu failed%s of %zu scripts in %s, %u at a time, each on a fresh test "
           "device\n",
           nPassed, nFailed, nBroken > 0 ? (", " + std::to_string(nBroken) + " broken").c_str() : "",
           vecScripts.size(), duration(dSeconds).c_str(), nJobs);
    if (!stOptions.strJunit.empty()) {
        std::ofstream objJunit(stOptions.strJunit, std::ios::binary | std::ios::trunc);
        objJunit << vtsim_test::junitXml(vecScripts, vecResults, dSeconds);
        // Flushing pushes the buffered text out before the check. A file that could not be opened
        // shows here as well, as the stream is then already in a failed state. Status 2 takes
        // precedence over the scripts' own result.
        if (!objJunit.flush()) {
            fprintf(stderr, "vtsim test: cannot write %s\n", stOptions.strJunit.c_str());
            return 2;
        }
    }
    // Broken scripts give status 1 just as failed ones do.
    return nPassed == vecScripts.size() ? 0 : 1;
}
