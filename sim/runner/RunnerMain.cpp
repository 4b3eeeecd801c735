// vtsim-test: every *.vt script as a test, each on a fresh simulated camera
// of its own in a device sandbox of its own, as many at a time as the
// machine has cores. One line per script as it ends, a summary, and on
// request a JUnit report for CI. It touches nothing of the device itself:
// only the sandboxes it starts hold a /mnt, /hd1 and /tmp of a camera.

#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Folders.h"
#include "JUnitReport.h"
#include "LastFailed.h"
#include "ScriptJob.h"
#include "TestScript.h"
#include "VtsimRun.h"

namespace fs = std::filesystem;

namespace {

// Nothing ties this text to parseOptions: an option added or changed there has to be changed here
// by hand.
const char* const kUsage = "usage: vtsim test [OPTIONS] [DIR|FILE...]\n"
                           "\n"
                           "Runs every *.vt script below each DIR (default: the current folder) and each\n"
                           "FILE as a test, each on a fresh test device of its own (seeded from the factory\n"
                           "files, its clock stepped, see vtsim --stepped) inside a device sandbox of its\n"
                           "own, in parallel. A script passes when every line of it succeeds (the expect\n"
                           "commands check what the camera shows) and, when a header line\n"
                           "'# trace: NAME' names a trace below its folder, when its run gives that trace.\n"
                           "Header lines before the first command may also give the script its own\n"
                           "'# profile: FILE', '# factory: DIR', '# timeout: S', '# skip: REASON' or\n"
                           "'# xfail: REASON' (it is expected to fail; a pass fails the run).\n"
                           "One line per script, then a summary. Exit status: 0 when no script failed\n"
                           "(skipped ones and expected failures pass), 1 when one failed or broke, 2 for\n"
                           "a command line it cannot follow, 130 when interrupted.\n"
                           "\n"
                           "  -j, --jobs N          N scripts at a time (default: the machine's cores)\n"
                           "  --junit FILE          write the results as JUnit XML\n"
                           "  --list                list the scripts that would run, and run none\n"
                           "  -k PATTERN            only the scripts whose path holds PATTERN (* and ?\n"
                           "                        match any text and character; -k again: either)\n"
                           "  --rerun-failed        only the scripts that failed when they last ran\n"
                           "                        (kept in .vtsim-test-failed in each folder run)\n"
                           "  -x, --fail-fast       start no script after the first that fails\n"
                           "  --repeat N            run each script N times\n"
                           "  --shard I/N           only the I-th of N equal parts (1 <= I <= N), for CI\n"
                           "                        machines that share a suite\n"
                           "  --state-template DIR  every device starts as this state folder (mnt/, hd1/)\n"
                           "  --factory DIR         seed the devices with the factory files of DIR\n"
                           "  --profile FILE        the simulated ISP's sensor profile\n"
                           "  --update-trace        rewrite the traces the scripts name instead of\n"
                           "                        comparing them\n"
                           "  --timeout S           a script that runs longer is ended and broken\n"
                           "                        (default 300)\n"
                           "  -h, --help            this text\n";

struct Options {
    vtsim_test::RunSetup stSetup;
    std::vector<std::string> vecPaths;
    std::string strJunit;
    // 0 stands for "not given"; parseOptions puts the number of cores in its place, so the code
    // after it sees at least 1.
    unsigned nJobs = 0;
    bool bList = false;
    std::vector<std::string> vecPatterns;
    bool bRerunFailed = false;
    bool bFailFast = false;
    unsigned nRepeats = 1;
    // nShards 0 means the suite is not split. Once set, 1 <= nShard <= nShards holds, which
    // selected relies on for its first index and its step.
    unsigned nShard = 0, nShards = 0;
    // The options a rerun of one script needs, as they were given.
    std::vector<std::string> vecRerun;
};

// Ends the process on the spot, so callers need no way back for an error. Its calls all come
// before main starts the watchdog and the other threads.
[[noreturn]] void usageError(const std::string& p_strMessage)
{
    fprintf(stderr, "vtsim test: %s (vtsim test --help shows the options)\n", p_strMessage.c_str());
    exit(vtsim::kExitUsage);
}

double number(const std::string& p_strText, const char* p_pszOption, double p_dLowest)
{
    char* pEnd = nullptr;
    double dValue = strtod(p_strText.c_str(), &pEnd);
    // Empty text needs a test of its own, since strtod then stops at the terminating zero as it
    // does after a good number. The lower bound is written negated so that "nan", which compares
    // false with everything, is refused; the upper one also stops "inf".
    if (p_strText.empty() || *pEnd != '\0' || !(dValue >= p_dLowest) || dValue > 1e6)
        usageError(std::string(p_pszOption) + ": '" + p_strText + "' is not a number of at least " +
                   std::to_string(static_cast<int>(p_dLowest)));
    return dValue;
}

unsigned whole(const std::string& p_strText, const char* p_pszOption)
{
    // number keeps the value within 1 to 1000000, so the cast to unsigned cannot overflow. "2.5"
    // becomes 2, differs and is refused, while "1e3" passes as 1000.
    double dValue = number(p_strText, p_pszOption, 1);
    if (dValue != static_cast<unsigned>(dValue))
        usageError(std::string(p_pszOption) + ": '" + p_strText + "' is not a whole number");
    return static_cast<unsigned>(dValue);
}

// An absolute path of a file or folder the user names, or the reason it
// cannot be used.
std::string namedPath(const std::string& p_strPath, const char* p_pszOption, bool p_bFolder)
{
    std::error_code objError;
    fs::file_status stStatus = fs::status(p_strPath, objError);
    if (objError)
        usageError(std::string(p_pszOption) + ": cannot read " + p_strPath + ": " + objError.message());
    if (p_bFolder && !fs::is_directory(stStatus))
        usageError(std::string(p_pszOption) + ": " + p_strPath + " is no folder");
    if (!p_bFolder && !fs::is_regular_file(stStatus))
        usageError(std::string(p_pszOption) + ": " + p_strPath + " is no file");
    // A folder needs the execute permission as well as the read one: without it its names can be
    // listed but the files in it cannot be opened.
    if (access(p_strPath.c_str(), R_OK | (p_bFolder ? X_OK : 0)) != 0)
        usageError(std::string(p_pszOption) + ": cannot read " + p_strPath + ": " + strerror(errno));
    // The path is tidied as text only, without following symbolic links: "a/../b" becomes "b"
    // below the current folder.
    return fs::absolute(p_strPath).lexically_normal().string();
}

Options parseOptions(int argc, char** argv)
{
    Options stOptions;
    vtsim_test::RunSetup& stSetup = stOptions.stSetup;
    stSetup.strSandbox = VTSIM_TEST_SANDBOX;
    stSetup.strVtsim = VTSIM_TEST_VTSIM;
    stSetup.strEmulator = VTSIM_TEST_EMULATOR;
    stSetup.strShippedFactory = VTSIM_TEST_FACTORY;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        // Takes the next argument and moves i past it, so that the loop does not read it again as
        // an option or a path. Whatever comes next is the value, even when it starts with a dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError("missing the value of " + strArg);
            return argv[++i];
        };
        // Notes the option as it was spelled and its value as it was typed, before namedPath makes
        // it absolute, and hands the value on. Options read without it, such as --jobs, -k and
        // --shard, do not appear in the rerun command.
        auto rerunWith = [&](const std::string& p_strValue) {
            stOptions.vecRerun.insert(stOptions.vecRerun.end(), {strArg, p_strValue});
            return p_strValue;
        };
        if (strArg == "-h" || strArg == "--help") {
            fputs(kUsage, stdout);
            exit(vtsim::kExitOk);
        } else if (strArg == "-j" || strArg == "--jobs") {
            stOptions.nJobs = whole(value(), "--jobs");
        } else if (strArg == "--junit") {
            stOptions.strJunit = value();
        } else if (strArg == "--list") {
            stOptions.bList = true;
        } else if (strArg == "-k") {
            stOptions.vecPatterns.push_back(value());
        } else if (strArg == "--rerun-failed") {
            stOptions.bRerunFailed = true;
        } else if (strArg == "-x" || strArg == "--fail-fast") {
            stOptions.bFailFast = true;
        } else if (strArg == "--repeat") {
            // The count goes into the rerun command too, so a script that failed in one of N runs
            // is run N times again.
            stOptions.nRepeats = whole(rerunWith(value()), "--repeat");
        } else if (strArg == "--shard") {
            std::string strShard = value();
            unsigned nShard = 0, nShards = 0;
            char cEnd = 0;
            // The %c catches anything after the second number: "2/4x" fills three fields and is
            // refused. sscanf alone would let blanks and signs through, as in "+1/3", so the
            // characters are checked as well. Both bounds together also rule out a count of 0.
            if (sscanf(strShard.c_str(), "%u/%u%c", &nShard, &nShards, &cEnd) != 2 || nShard < 1 ||
                nShard > nShards || strShard.find_first_not_of("0123456789/") != std::string::npos)
                usageError("--shard: '" + strShard + "' is not I/N with 1 <= I <= N");
            stOptions.nShard = nShard;
            stOptions.nShards = nShards;
        } else if (strArg == "--state-template") {
            stSetup.strStateTemplate = namedPath(rerunWith(value()), "--state-template", true);
        } else if (strArg == "--factory") {
            stSetup.strFactory = namedPath(rerunWith(value()), "--factory", true);
        } else if (strArg == "--profile") {
            stSetup.strProfile = namedPath(rerunWith(value()), "--profile", false);
        } else if (strArg == "--update-trace") {
            stSetup.bUpdateTraces = true;
        } else if (strArg == "--timeout") {
            stSetup.dTimeout = number(rerunWith(value()), "--timeout", 1);
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            // A lone "-" goes on to the paths, but "--" ends up here as unknown. A script whose
            // name starts with a dash can be given as "./-name.vt".
            usageError("unknown option " + strArg);
        } else {
            stOptions.vecPaths.push_back(strArg);
        }
    }
    if (stOptions.vecPaths.empty())
        stOptions.vecPaths.push_back(".");
    // hardware_concurrency may return 0 when the number of cores is not known; one job is the
    // least that gets anything done.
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

// A word of a command line as a shell takes it back.
std::string shellWord(const std::string& p_strWord)
{
    // An empty word must be quoted, or it would vanish from the command line and the option before
    // it would take the next word as its value.
    if (!p_strWord.empty() &&
        p_strWord.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "0123456789-_./=:+,@%") == std::string::npos)
        return p_strWord;
    std::string strQuoted = "'";
    // Inside single quotes a shell takes everything literally but the quote itself, so that one
    // closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    for (char c : p_strWord)
        strQuoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strQuoted + "'";
}

// The one command that runs the script again as this run did: the
// launcher that started the runner (tools/vtsim says which), the options
// that decide a verdict, and the script.
std::string rerunCommand(const Options& p_stOptions, const vtsim_test::TestScript& p_stScript,
                         const std::string& p_strLauncher)
{
    // The launcher goes in unquoted, so one that consists of several words stays several words;
    // the options and the script's name pass through shellWord.
    std::string strCommand = p_strLauncher;
    for (const std::string& strWord : p_stOptions.vecRerun)
        strCommand += " " + shellWord(strWord);
    return strCommand + " " + shellWord(p_stScript.strName);
}

// What a script that did not pass printed that tells why: its error lines
// after the start lines but the one its verdict quotes (a trace's diff),
// and when it stopped at a line or ran out of time the last lines of its
// output, which lead up to that.
std::string tellingLines(const vtsim_test::TestScript& p_stScript, const vtsim_test::ScriptResult& p_stResult)
{
    constexpr size_t kOutputLines = 6;
    std::string strText;
    // rfind with position 0 tests only the start of the text. A message that opens with the
    // script's name and a colon is taken as one about a line of the script. A negative status is
    // what Watchdog::wait returns for a process it had to end.
    bool bAtLine = p_stResult.strMessage.rfind(p_stScript.strName + ":", 0) == 0;
    bool bTimedOut = p_stResult.nStatus < 0 && p_stResult.eOutcome == vtsim_test::ScriptResult::Broken;
    if (bAtLine || bTimedOut) {
        std::vector<std::string> vecOut = vt::textLines(p_stResult.strOut);
        // The size is compared before the subtraction because size_t cannot go below 0: ten lines
        // start at index 4, three lines at 0.
        for (size_t i = vecOut.size() > kOutputLines ? vecOut.size() - kOutputLines : 0; i < vecOut.size();
             ++i)
            strText += "    > " + vecOut[i] + "\n";
    }
    // When the start never got as far as the kInitTook line, all error lines count, since they may
    // tell why the start broke. Otherwise the lines up to and including the first of that kind are
    // left out.
    bool bStarted = p_stResult.strErr.find(vtsim::runline::kInitTook) == std::string::npos;
    for (const std::string& strLine : vt::textLines(p_stResult.strErr)) {
        // The message may stand in the error output bare or with the program's prefix; both forms
        // would only repeat the verdict line above.
        bool bQuoted =
            strLine == p_stResult.strMessage || strLine == vtsim::runline::kProgram + p_stResult.strMessage;
        if (bStarted && !bQuoted)
            strText += "    | " + strLine + "\n";
        else if (strLine.rfind(vtsim::runline::kInitTook, 0) == 0)
            bStarted = true;
    }
    return strText;
}

// "trace sim/examples/day.trace rewritten", when vtsim said so.
std::string traceNews(const std::string& p_strErr)
{
    // The first line that starts with the mark decides; what follows the mark goes into the text,
    // and without such a line the result is empty.
    const std::string strMark = vtsim::runline::kTrace;
    for (const std::string& strLine : vt::textLines(p_strErr))
        if (strLine.rfind(strMark, 0) == 0)
            return " (trace " + strLine.substr(strMark.size()) + ")";
    return "";
}

// The console's lines for one run of a script.
std::string consoleLines(const Options& p_stOptions, const vtsim_test::CaseResult& p_stCase,
                         const std::string& p_strLauncher)
{
    using vtsim_test::ScriptResult;
    const vtsim_test::TestScript& stScript = *p_stCase.pScript;
    const ScriptResult& stResult = p_stCase.stResult;
    std::string strName = stScript.strName;
    if (p_stCase.nRepeats > 1)
        strName += " [" + std::to_string(p_stCase.nRepeat) + "/" + std::to_string(p_stCase.nRepeats) + "]";
    std::string strTime = duration(stResult.dSeconds);
    switch (stResult.eOutcome) {
    case ScriptResult::Passed:
        return "passed  " + strTime + "  " + strName + traceNews(stResult.strErr) + "\n";
    // No time is shown, as settledBeforeRun gives this outcome without starting anything; the
    // reason comes from the script's header.
    case ScriptResult::Skipped: return "skipped  " + strName + ": " + stScript.strSkip + "\n";
    case ScriptResult::ExpectedFailure:
        return "xfail   " + strTime + "  " + strName + ": " + stScript.strXfail +
               " (failed as expected: " + stResult.strMessage + ")\n";
    // These three leave the switch for the longer form below, the only one that ends with a rerun
    // command.
    case ScriptResult::Failed:
    case ScriptResult::Broken:
    case ScriptResult::UnexpectedPass: break;
    }
    const char* pszVerdict = stResult.eOutcome == ScriptResult::Failed   ? "FAILED  "
                             : stResult.eOutcome == ScriptResult::Broken ? "BROKEN  "
                                                                         : "XPASS   ";
    // A message that names the script's line needs no name before it.
    bool bNamed = stResult.strMessage.rfind(stScript.strName + ":", 0) == 0;
    std::string strText =
        pszVerdict + strTime + "  " + (bNamed ? "" : strName + ": ") + stResult.strMessage + "\n";
    // An unexpected pass has no line that failed, so there is no output to explain it with.
    if (stResult.eOutcome != ScriptResult::UnexpectedPass)
        strText += tellingLines(stScript, stResult);
    return strText + "    rerun: " + rerunCommand(p_stOptions, stScript, p_strLauncher) + "\n";
}

bool patternHolds(const std::vector<std::string>& p_vecPatterns, const std::string& p_strName)
{
    if (p_vecPatterns.empty())
        return true;
    // One match is enough, and letter case does not count. Without FNM_PATHNAME a * also runs
    // across slashes: "day*night" becomes "*day*night*" and holds for "isp/Day_to_Night.vt".
    for (const std::string& strPattern : p_vecPatterns)
        if (fnmatch(("*" + strPattern + "*").c_str(), p_strName.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// The scripts the options pick, in their order.
std::vector<vtsim_test::TestScript> selected(const Options& p_stOptions,
                                             const std::vector<vtsim_test::TestScript>& p_vecFound)
{
    std::vector<vtsim_test::TestScript> vecPicked;
    for (const vtsim_test::TestScript& stScript : p_vecFound)
        if (patternHolds(p_stOptions.vecPatterns, stScript.strName))
            vecPicked.push_back(stScript);
    // front() is there to be read: main has made sure that something was found, and without
    // patterns every script is picked, so an empty pick means at least one pattern was given.
    if (vecPicked.empty())
        usageError("no script's path holds " + p_stOptions.vecPatterns.front());
    if (p_stOptions.bRerunFailed) {
        std::vector<vtsim_test::TestScript> vecFailed;
        std::set<std::string> setSuites;
        for (const vtsim_test::TestScript& stScript : vecPicked)
            setSuites.insert(stScript.strSuite);
        for (const std::string& strSuite : setSuites) {
            std::set<std::string> setFailed;
            // No record and an empty record differ: without one, all picked scripts of the folder
            // run; with an empty one, none of them does.
            bool bRecord = vtsim_test::readLastFailed(strSuite, setFailed);
            if (!bRecord)
                fprintf(stderr, "vtsim test: no earlier run of %s is recorded: every script of it runs\n",
                        strSuite.c_str());
            else if (setFailed.empty())
                fprintf(stderr, "vtsim test: no script of %s failed when it last ran\n", strSuite.c_str());
            for (const vtsim_test::TestScript& stScript : vecPicked)
                if (stScript.strSuite == strSuite && (!bRecord || setFailed.count(stScript.strInSuite) != 0))
                    vecFailed.push_back(stScript);
        }
        // Back in the order found.
        std::vector<vtsim_test::TestScript> vecOrdered;
        // The loop above went folder by folder in the set's sorted order, which may not be the
        // order found. Path and folder both have to match, so that a file listed under two folders
        // counts separately for each.
        for (const vtsim_test::TestScript& stScript : vecPicked)
            for (const vtsim_test::TestScript& stFailed : vecFailed)
                if (stFailed.strPath == stScript.strPath && stFailed.strSuite == stScript.strSuite)
                    vecOrdered.push_back(stScript);
        // This may leave nothing to run. main then goes through with no cases and ends with the
        // status for success.
        vecPicked = vecOrdered;
    }
    if (p_stOptions.nShards > 0) {
        // Every N-th script from the I-th on: the parts stay alike in size
        // and in the mix of scripts.
        std::vector<vtsim_test::TestScript> vecShard;
        // With 2/3 and seven scripts this takes indexes 1 and 4, while 1/3 takes 0, 3 and 6, so
        // parts differ by at most one script. They cover the suite without overlap only when every
        // machine starts from the same list: the same -k patterns and, with --rerun-failed, the
        // same records.
        for (size_t i = p_stOptions.nShard - 1; i < vecPicked.size(); i += p_stOptions.nShards)
            vecShard.push_back(vecPicked[i]);
        vecPicked = vecShard;
    }
    return vecPicked;
}

int listScripts(const std::vector<vtsim_test::TestScript>& p_vecScripts)
{
    int nStatus = vtsim::kExitOk;
    for (const vtsim_test::TestScript& stScript : p_vecScripts) {
        // A problem goes before a skip, as in settledBeforeRun, so the list tells what a run would
        // do. One script with a problem is enough to make --list return the failure status.
        std::string strNote = !stScript.strProblem.empty() ? "broken: " + stScript.strProblem
                              : !stScript.strSkip.empty()  ? "skip: " + stScript.strSkip
                              : !stScript.strXfail.empty() ? "xfail: " + stScript.strXfail
                                                           : "";
        printf("%s%s\n", stScript.strName.c_str(), strNote.empty() ? "" : ("  (" + strNote + ")").c_str());
        if (!stScript.strProblem.empty())
            nStatus = vtsim::kExitFailed;
    }
    return nStatus;
}

std::string summary(const std::vector<vtsim_test::CaseResult>& p_vecCases, size_t p_nScripts,
                    size_t p_nNotRun, unsigned p_nRepeats, double p_dSeconds, unsigned p_nJobs)
{
    using vtsim_test::ScriptResult;
    // Indexed by the outcome's value, so it has to have room for every outcome. One added to
    // ScriptResult needs a place here and an entry in kOthers, or the summary will not mention it.
    size_t nCounts[6] = {};
    for (const vtsim_test::CaseResult& stCase : p_vecCases)
        ++nCounts[stCase.stResult.eOutcome];
    std::string strText = "vtsim test: " + std::to_string(nCounts[ScriptResult::Passed]) + " passed, " +
                          std::to_string(nCounts[ScriptResult::Failed]) + " failed";
    const std::pair<ScriptResult::Outcome, const char*> kOthers[] = {{ScriptResult::Broken, "broken"},
                                                                     {ScriptResult::Skipped, "skipped"},
                                                                     {ScriptResult::ExpectedFailure, "xfail"},
                                                                     {ScriptResult::UnexpectedPass, "xpass"}};
    // Passed and failed are always shown, even as 0; these only when they occurred. The counts are
    // of runs, while the total is of scripts: two scripts run three times give "6 passed, 0 failed
    // of 2 scripts, 3 runs each".
    for (const auto& stOther : kOthers)
        if (nCounts[stOther.first] > 0)
            strText += ", " + std::to_string(nCounts[stOther.first]) + " " + stOther.second;
    if (p_nNotRun > 0)
        strText += ", " + std::to_string(p_nNotRun) + " not run";
    strText += " of " + std::to_string(p_nScripts) + " script" + (p_nScripts == 1 ? "" : "s");
    if (p_nRepeats > 1)
        strText += ", " + std::to_string(p_nRepeats) + " runs each";
    return strText + " in " + duration(p_dSeconds) + ", " + std::to_string(p_nJobs) +
           " at a time, each on a fresh test device\n";
}

// The outcome of a script whose run never starts.
bool settledBeforeRun(const vtsim_test::TestScript& p_stScript, vtsim_test::ScriptResult& p_stResult)
{
    // A problem wins over a skip: a script with both is Broken. When neither is set the result
    // stays untouched for the run to fill in.
    if (!p_stScript.strProblem.empty()) {
        p_stResult.eOutcome = vtsim_test::ScriptResult::Broken;
        p_stResult.strMessage = p_stScript.strProblem;
        return true;
    }
    if (!p_stScript.strSkip.empty()) {
        p_stResult.eOutcome = vtsim_test::ScriptResult::Skipped;
        p_stResult.strMessage = p_stScript.strSkip;
        return true;
    }
    return false;
}

// Set by the catcher's thread and not reset. It is kept apart from main's bStop, which --fail-fast
// sets too, so that only a signal leads to the interrupted status.
std::atomic<bool> g_bInterrupted{false};

// The signals the runner takes in a thread of its own, blocked in every
// other: Ctrl-C, SIGTERM, and SIGUSR1, by which the run tells that thread
// it is over.
sigset_t runnerSignals()
{
    // main blocks this set and the catcher waits for the same one. sigwait needs its signals
    // blocked in all threads, or one could be delivered to another thread and end the process by
    // its default action.
    sigset_t stSignals;
    sigemptyset(&stSignals);
    sigaddset(&stSignals, SIGINT);
    sigaddset(&stSignals, SIGTERM);
    sigaddset(&stSignals, SIGUSR1);
    return stSignals;
}

// Ctrl-C or SIGTERM ends every sandbox still running, which are in
// process groups of their own and would not hear of it otherwise. Made
// after the watchdog and gone before it: the thread is joined.
class InterruptCatcher {
public:
    InterruptCatcher(vtsim_test::Watchdog& p_objWatchdog, std::atomic<bool>& p_bStop)
        : m_objThread([&p_objWatchdog, &p_bStop] {
              sigset_t stSignals = runnerSignals();
              for (;;) {
                  int nSignal = 0;
                  if (sigwait(&stSignals, &nSignal) != 0 || nSignal == SIGUSR1)
                      return;
                  // Both flags are set before the groups are ended: a worker whose run ends
                  // through endAll must find the interruption noted and must not take another
                  // script. The loop then goes on; a second Ctrl-C leaves the grace of groups
                  // already asked to end as it is, because endAll passes over them.
                  g_bInterrupted = true;
                  p_bStop = true;
                  p_objWatchdog.endAll();
              }
          })
    {
    }
    ~InterruptCatcher()
    {
        // Sent to this one thread, where the signal is blocked: if the thread is busy with an
        // earlier signal, this one stays pending until the next sigwait, so the join does not wait
        // in vain.
        pthread_kill(m_objThread.native_handle(), SIGUSR1);
        m_objThread.join();
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    std::thread m_objThread;
};

}  // namespace

// Settles first what to run, with nothing started yet; then sets up signals, watchdog and catcher,
// lets the workers go through the cases, and last writes the summary, the JUnit report and the
// records of failures. The later steps read the results without a lock, because the workers have
// been joined by then.
int main(int argc, char** argv)
{
    Options stOptions = parseOptions(argc, argv);
    std::vector<vtsim_test::TestScript> vecFound;
    try {
        vecFound = vtsim_test::findScripts(stOptions.vecPaths, stOptions.stSetup.strShippedFactory);
    } catch (const std::exception& e) {
        usageError(e.what());
    }
    if (vecFound.empty())
        usageError("no *.vt script in " + stOptions.vecPaths.front() +
                   (stOptions.vecPaths.size() > 1 ? " ..." : ""));
    std::vector<vtsim_test::TestScript> vecScripts = selected(stOptions, vecFound);
    if (stOptions.bList)
        return listScripts(vecScripts);
    const char* pszLauncher = getenv("VTSIM_TEST_LAUNCHER");
    // A variable that is set but empty counts as not set; the rerun command then names the program
    // as it was called.
    std::string strLauncher = pszLauncher != nullptr && *pszLauncher != '\0' ? pszLauncher : argv[0];

    // Blocked before any thread starts, so that only the catcher takes them.
    sigset_t stSignals = runnerSignals();
    pthread_sigmask(SIG_BLOCK, &stSignals, nullptr);
    vtsim_test::Watchdog objWatchdog;
    // Declared before the catcher, whose thread holds a reference to it. It only keeps workers
    // from taking another script: after a failure with --fail-fast, runs under way still go to
    // their end and are reported.
    std::atomic<bool> bStop{false};
    InterruptCatcher objInterrupts(objWatchdog, bStop);
    auto objBegin = std::chrono::steady_clock::now();
    // Each case points into vecScripts, which therefore must not change from here on. The list is
    // complete before a worker starts and does not grow afterwards, so each worker can write the
    // result of its own case without a lock.
    std::vector<vtsim_test::CaseResult> vecCases;
    for (const vtsim_test::TestScript& stScript : vecScripts) {
        // A script that cannot run is told of once.
        unsigned nRuns = stScript.strProblem.empty() && stScript.strSkip.empty() ? stOptions.nRepeats : 1;
        for (unsigned n = 1; n <= nRuns; ++n)
            vecCases.push_back({&stScript, n, nRuns, {}});
    }
    // vector<bool> packs several flags into one byte, so even workers that set different flags
    // would touch the same memory; hence the lock around each write.
    std::vector<bool> vecDone(vecCases.size(), false);
    // Guards the console and vecDone; taken by a worker for the lines of one run.
    std::mutex objPrint;
    auto fnReport = [&](size_t p_nCase) {
        const vtsim_test::CaseResult& stCase = vecCases[p_nCase];
        // Put together before the lock is taken, so that other workers wait only for the printing.
        // One lock for all of it keeps the lines of a run together.
        std::string strLines = consoleLines(stOptions, stCase, strLauncher);
        std::lock_guard<std::mutex> objGuard(objPrint);
        vecDone[p_nCase] = true;
        fputs(strLines.c_str(), stdout);
        fflush(stdout);
        if (stOptions.bFailFast && vtsim_test::failsTheRun(stCase.stResult.eOutcome))
            bStop = true;
    };
    unsigned nJobs = 0;
    try {
        vtsim_test::TestRun objRun(stOptions.stSetup, objWatchdog);
        std::vector<size_t> vecToRun;
        for (size_t i = 0; i < vecCases.size(); ++i) {
            // Settled scripts are reported from this thread before any worker exists. If one of
            // them fails the run under --fail-fast, bStop is already set when the loop ends: the
            // preparation is left out and the workers take nothing.
            if (settledBeforeRun(*vecCases[i].pScript, vecCases[i].stResult))
                fnReport(i);
            else
                vecToRun.push_back(i);
        }
        if (!vecToRun.empty() && !bStop)
            objRun.prepare(vecScripts);
        std::atomic<size_t> nNext{0};
        auto fnWork = [&] {
            // The increment is atomic, so no two workers get the same index. One taken just as
            // bStop is set is dropped; its case stays unmarked in vecDone and counts as not run.
            for (size_t k = nNext++; k < vecToRun.size() && !bStop; k = nNext++) {
                size_t nCase = vecToRun[k];
                // The index of the case serves as the number of the run, so repetitions of the
                // same script get different ones.
                vecCases[nCase].stResult = objRun.run(*vecCases[nCase].pScript, static_cast<unsigned>(nCase));
                // The status matters too: a script that came to its own end before the signal
                // reached it keeps its verdict, and only one that was ended gets this message.
                if (g_bInterrupted && vecCases[nCase].stResult.nStatus < 0) {
                    vecCases[nCase].stResult.eOutcome = vtsim_test::ScriptResult::Broken;
                    vecCases[nCase].stResult.strMessage = "interrupted";
                }
                fnReport(nCase);
            }
        };
        // No more workers than cases: 8 jobs and 3 cases give 3. With nothing to run there is
        // still one, which ends at once.
        nJobs = std::max(1u, std::min<unsigned>(stOptions.nJobs, static_cast<unsigned>(vecToRun.size())));
        std::vector<std::thread> vecWorkers;
        for (unsigned i = 0; i < nJobs; ++i)
            vecWorkers.emplace_back(fnWork);
        for (std::thread& objWorker : vecWorkers)
            objWorker.join();
    } catch (const std::exception& e) {
        // A failure to set up the run ends everything here: no summary, report or record is
        // written, so the records of earlier runs stay as they were.
        fprintf(stderr, "vtsim test: %s\n", e.what());
        return vtsim::kExitUsage;
    }
    double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();

    // Cases that were never reported are left out. The rest keep the order of the scripts,
    // whatever order they ended in.
    std::vector<vtsim_test::CaseResult> vecRun;
    for (size_t i = 0; i < vecCases.size(); ++i)
        if (vecDone[i])
            vecRun.push_back(vecCases[i]);
    fputs(summary(vecRun, vecScripts.size(), vecCases.size() - vecRun.size(), stOptions.nRepeats, dSeconds,
                  nJobs)
              .c_str(),
          stdout);
    fflush(stdout);
    int nStatus = vtsim::kExitOk;
    for (const vtsim_test::CaseResult& stCase : vecRun)
        if (vtsim_test::failsTheRun(stCase.stResult.eOutcome))
            nStatus = vtsim::kExitFailed;
    // Comes after the loop so that an interruption overrides the status for failures.
    if (g_bInterrupted) {
        fputs("vtsim test: interrupted\n", stderr);
        nStatus = vtsim::kExitInterrupted;
    }
    if (!stOptions.strJunit.empty()) {
        std::ofstream objJunit(stOptions.strJunit, std::ios::binary | std::ios::trunc);
        objJunit << vtsim_test::junitXml(vecRun, dSeconds);
        // A stream that could not be opened stays in its failed state, so this one test covers
        // opening, writing and flushing.
        if (!objJunit.flush()) {
            fprintf(stderr, "vtsim test: cannot write %s\n", stOptions.strJunit.c_str());
            return vtsim::kExitUsage;
        }
    }
    // What ran, and what failed, beside the tests for --rerun-failed.
    std::set<std::string> setSuites;
    for (const vtsim_test::TestScript& stScript : vecScripts)
        setSuites.insert(stScript.strSuite);
    for (const std::string& strSuite : setSuites) {
        std::set<std::string> setRan, setFailed;
        for (const vtsim_test::CaseResult& stCase : vecRun) {
            if (stCase.pScript->strSuite != strSuite)
                continue;
            // The sets fold repetitions together: a script that failed in one run of three is
            // recorded as failed. Scripts not run are in neither set, so recordRun keeps their old
            // entries.
            setRan.insert(stCase.pScript->strInSuite);
            if (vtsim_test::failsTheRun(stCase.stResult.eOutcome))
                setFailed.insert(stCase.pScript->strInSuite);
        }
        std::string strProblem = vtsim_test::recordRun(strSuite, setRan, setFailed);
        // Only a warning: the exit status stays that of the scripts.
        if (!strProblem.empty())
            fprintf(stderr, "vtsim test: %s (--rerun-failed will not know this run)\n", strProblem.c_str());
    }
    return nStatus;
}
