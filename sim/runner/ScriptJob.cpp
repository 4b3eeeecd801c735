/*
 * Runs one script in a child process and turns the way it ended into a ScriptResult. runTestScript
 * makes a work folder, fills its state from the template if one is given, starts the sandbox with
 * the script as standard input and both outputs going to files, and waits with a time limit. Only
 * then does it read the outputs, choose outcome and message from the exit status, and delete the
 * folder. Calls work in folders that mkdtemp makes unique, which lets several run side by side.
 */
#include "ScriptJob.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ChildProgram.h"
#include "Folders.h"

extern char** environ;

namespace fs = std::filesystem;

namespace vtsim_test {

namespace {

// How long a sandbox may take to end after it was asked to.
constexpr std::chrono::seconds kGrace(5);

// The folder of the run: the device's state, the sandbox's own scratch
// folder (its TMPDIR) and vtsim's output.
fs::path makeWorkFolder()
{
    // An empty TMPDIR counts as unset; otherwise the folder would be made directly below the root.
    const char* pszTemp = getenv("TMPDIR");
    std::string strPattern =
        std::string(pszTemp != nullptr && *pszTemp != '\0' ? pszTemp : "/tmp") + "/vtsim-test.XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable buffer with a terminating null.
    // strPattern keeps the pattern for the error message.
    std::vector<char> vecPattern(strPattern.begin(), strPattern.end());
    vecPattern.push_back('\0');
    if (mkdtemp(vecPattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for the test in " + strPattern + ": " +
                                 strerror(errno));
    fs::path objWork(vecPattern.data());
    fs::create_directories(objWork / "state");
    fs::create_directories(objWork / "tmp");
    return objWork;
}

// Throws when either part is absent, which runTestScript reports as a broken run. Symbolic links
// are copied as links, not followed, so the state has the same links as the template and their
// targets are not pulled in.
void copyTemplate(const fs::path& p_objTemplate, const fs::path& p_objState)
{
    for (const char* pszPart : {"mnt", "hd1"}) {
        fs::path objFrom = p_objTemplate / pszPart;
        if (!fs::is_directory(objFrom))
            throw std::runtime_error(p_objTemplate.string() + " is no state folder: it has no " + pszPart +
                                     "/");
        fs::copy(objFrom, p_objState / pszPart,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

// What the sandbox must show of this machine: the folders below /tmp that
// its private /tmp hides, read-only, and the trace's folder writable when
// the trace is rewritten.
std::vector<std::string> bindings(const TestScript& p_stScript, const RunSetup& p_stSetup)
{
    std::vector<std::string> vecArgs;
    std::string strWritable;
    if (p_stSetup.bUpdateTraces && !p_stScript.strTrace.empty()) {
        strWritable = fs::path(p_stScript.strTrace).parent_path().string();
        vecArgs.insert(vecArgs.end(), {"--rw", strWritable});
    }
    std::vector<std::string> vecRead = {fs::path(p_stScript.strPath).parent_path().string()};
    if (!p_stScript.strTrace.empty())
        vecRead.push_back(fs::path(p_stScript.strTrace).parent_path().string());
    if (!p_stSetup.strFactory.empty())
        vecRead.push_back(fs::absolute(p_stSetup.strFactory).string());
    if (!p_stSetup.strProfile.empty())
        vecRead.push_back(fs::absolute(p_stSetup.strProfile).parent_path().string());
    // With traces rewritten in /tmp/a, a script in /tmp/a/b needs no --ro because the writable
    // binding already covers it; one in /tmp/c gets --ro /tmp/c, and one in /home/x gets nothing.
    // The slash added to strWritable keeps /tmp/ab from passing as a folder inside /tmp/a.
    for (const std::string& strPath : vecRead) {
        bool bHidden = strPath.rfind("/tmp/", 0) == 0;
        bool bWritable =
            !strWritable.empty() && (strPath == strWritable || strPath.rfind(strWritable + "/", 0) == 0);
        if (bHidden && !bWritable)
            vecArgs.insert(vecArgs.end(), {"--ro", strPath});
    }
    return vecArgs;
}

// Puts the sandbox and its options before "--" and the program to run inside after it, with the
// emulator, if given, directly before vtsim. The script comes in on standard input, so its name is
// passed separately; failureLine looks for that name at the start of error lines.
std::vector<std::string> commandLine(const TestScript& p_stScript, const RunSetup& p_stSetup,
                                     const fs::path& p_objWork)
{
    std::vector<std::string> vecArgs = {p_stSetup.strSandbox, "--state", (p_objWork / "state").string()};
    std::vector<std::string> vecBindings = bindings(p_stScript, p_stSetup);
    vecArgs.insert(vecArgs.end(), vecBindings.begin(), vecBindings.end());
    // Inside, /tmp is the sandbox's own.
    vecArgs.insert(vecArgs.end(), {"--", "/usr/bin/env", "TMPDIR=/tmp"});
    if (!p_stSetup.strEmulator.empty())
        vecArgs.push_back(p_stSetup.strEmulator);
    vecArgs.insert(vecArgs.end(),
                   {p_stSetup.strVtsim, "--stepped", "--script-name", p_stScript.strName, "-f", "-"});
    if (!p_stScript.strTrace.empty()) {
        vecArgs.insert(vecArgs.end(), {"--expect-trace", p_stScript.strTrace});
        if (p_stSetup.bUpdateTraces)
            vecArgs.push_back("--update-trace");
    }
    if (!p_stSetup.strFactory.empty())
        vecArgs.insert(vecArgs.end(), {"--factory", fs::absolute(p_stSetup.strFactory).string()});
    if (!p_stSetup.strProfile.empty())
        vecArgs.insert(vecArgs.end(), {"--profile", fs::absolute(p_stSetup.strProfile).string()});
    return vecArgs;
}

// Waits for the child; after p_dTimeout its whole process group is ended.
// Returns its exit status (128 + the signal that ended it, as a shell
// says), or -1 when it had to be ended.
int waitFor(pid_t p_nChild, double p_dTimeout)
{
    // Going through a duration of double keeps fractions of the limit, so 1.5 means one and a half
    // seconds.
    auto objEnd =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(p_dTimeout));
    auto objPause = std::chrono::microseconds(200);
    bool bEnding = false;
    for (;;) {
        int nStatus = 0;
        pid_t nDone = waitpid(p_nChild, &nStatus, WNOHANG);
        // Tested before the normal case: a child that ends after SIGTERM, even with status 0,
        // still counts as ended by the time limit.
        if (nDone == p_nChild && bEnding)
            return -1;
        if (nDone == p_nChild)
            return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        // An interrupted call just goes on to the next round. With another error the child can no
        // longer be waited for, and the loop would not end without this return.
        if (nDone < 0 && errno != EINTR)
            return -1;
        auto objNow = std::chrono::steady_clock::now();
        if (!bEnding && objNow >= objEnd) {
            // The negative number addresses the process group, whose id equals the child's pid
            // because runTestScript starts it with process group 0. Without that group the signal
            // would miss the programs the sandbox started.
            kill(-p_nChild, SIGTERM);
            bEnding = true;
            objEnd = objNow + kGrace;
        } else if (bEnding && objNow >= objEnd) {
            // Sent when five seconds of grace have passed since SIGTERM, and again every five
            // seconds until waitpid reports the child.
            kill(-p_nChild, SIGKILL);
            objEnd = objNow + kGrace;
        }
        std::this_thread::sleep_for(objPause);
        // The pause doubles from 200 microseconds through 400, 800, 1600 and 3200 to the limit of
        // 5000, so a short run is noticed quickly and a long one causes few wake-ups.
        objPause = std::min(objPause * 2, std::chrono::microseconds(5000));
    }
}

}  // namespace

// Returns the first line that names a place in the script or speaks of the trace; for the name
// a/day.vt a line starting "a/day.vt:12:" matches, with or without "vtsim: " before it. Without
// such a line the last one that is not empty is returned, and an empty string when there is none.
std::string failureLine(const std::string& p_strName, const std::string& p_strErr)
{
    std::istringstream objIn(p_strErr);
    std::string strLine, strLast;
    const std::string strAt = p_strName + ":";
    while (std::getline(objIn, strLine)) {
        if (strLine.rfind(strAt, 0) == 0 || strLine.rfind("vtsim: " + strAt, 0) == 0 ||
            strLine.rfind("vtsim: the trace differs", 0) == 0 || strLine.rfind("vtsim: no trace", 0) == 0)
            return strLine;
        if (!strLine.empty())
            strLast = strLine;
    }
    return strLast;
}

ScriptResult runTestScript(const TestScript& p_stScript, const RunSetup& p_stSetup)
{
    ScriptResult stResult;
    auto objBegin = std::chrono::steady_clock::now();
    fs::path objWork;
    try {
        objWork = makeWorkFolder();
        if (!p_stSetup.strStateTemplate.empty())
            copyTemplate(p_stSetup.strStateTemplate, objWork / "state");
    } catch (const std::exception& e) {
        // The result keeps its defaults, Broken and status -1. objWork is still empty when making
        // the folder threw, and then there is nothing to remove here.
        stResult.strMessage = e.what();
        if (!objWork.empty())
            fs::remove_all(objWork);
        return stResult;
    }
    std::vector<std::string> vecEnv;
    // The inherited TMPDIR is left out so that the one added below is the only one. The comparison
    // includes the equals sign, so a variable such as TMPDIR2 is kept.
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        if (strncmp(*ppEntry, "TMPDIR=", 7) != 0)
            vecEnv.push_back(*ppEntry);
    // The sandbox's scratch folder goes into the run's folder, which is
    // removed whatever becomes of the sandbox.
    vecEnv.push_back("TMPDIR=" + (objWork / "tmp").string());
    vt::CStrings objArgv(commandLine(p_stScript, p_stSetup, objWork));
    vt::CStrings objEnv(vecEnv);
    std::string strOut = (objWork / "out").string(), strErr = (objWork / "err").string();
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, 0, p_stScript.strPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&stActions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&stActions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t stAttributes;
    posix_spawnattr_init(&stAttributes);
    // A process group of its own, so that a run that hangs ends whole.
    posix_spawnattr_setflags(&stAttributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&stAttributes, 0);
    pid_t nChild = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(nSpawn) below.
    // It takes the program's path as it is, without a search through PATH.
    int nSpawn =
        posix_spawn(&nChild, objArgv.get()[0], &stActions, &stAttributes, objArgv.get(), objEnv.get());
    posix_spawn_file_actions_destroy(&stActions);
    posix_spawnattr_destroy(&stAttributes);
    if (nSpawn != 0) {
        stResult.strMessage = "cannot start " + p_stSetup.strSandbox + ": " + strerror(nSpawn);
    } else {
        stResult.nStatus = waitFor(nChild, p_stSetup.dTimeout);
        // The outputs lie in the work folder, so they must be read before it is removed. They are
        // kept for a run that was ended too, showing how far it came.
        stResult.strOut = vt::readFile(strOut);
        stResult.strErr = vt::readFile(strErr);
        // Status 0 passes, 1 is a failed script, and a higher one is a broken run: a child ended
        // by signal 11 gives 128 + 11 = 139. A negative status leaves the outcome at its default,
        // Broken.
        if (stResult.nStatus == 0) {
            stResult.eOutcome = ScriptResult::Passed;
        } else if (stResult.nStatus < 0) {
            char szWhy[64];
            snprintf(szWhy, sizeof(szWhy), "no end within %g s: ended", p_stSetup.dTimeout);
            stResult.strMessage = szWhy;
        } else {
            stResult.eOutcome = stResult.nStatus == 1 ? ScriptResult::Failed : ScriptResult::Broken;
            stResult.strMessage = failureLine(p_stScript.strName, stResult.strErr);
            if (stResult.strMessage.empty())
                stResult.strMessage = "exit status " + std::to_string(stResult.nStatus);
        }
    }
    // With an error_code a folder that cannot be removed does not throw, so the result of the run
    // is not lost. The time is taken after this and includes the set-up and the removal.
    std::error_code objError;
    fs::remove_all(objWork, objError);
    stResult.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();
    return stResult;
}

}  // namespace vtsim_test
