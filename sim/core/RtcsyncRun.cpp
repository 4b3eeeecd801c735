#include "RtcsyncRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SimError.h"

extern char** environ;

namespace vtsim {

namespace {

// In the sandbox's private /tmp.
const char* const kOutPath = "/tmp/vtsim-rtcsync.out";
const char* const kErrPath = "/tmp/vtsim-rtcsync.err";
const char* const kBusLog = "/tmp/vtsim-rtcsync.bus";

std::vector<std::string> linesOf(const std::string& p_strPath)
{
    std::vector<std::string> vecLines;
    std::ifstream objIn(p_strPath);
    std::string strLine;
    while (std::getline(objIn, strLine))
        vecLines.push_back(strLine);
    return vecLines;
}

std::string wholeFile(const std::string& p_strPath)
{
    std::ifstream objIn(p_strPath);
    std::stringstream objAll;
    objAll << objIn.rdbuf();
    return objAll.str();
}

// Dropping the right to set the clock once more, for the program alone, so
// that a call the bus does not know could not set this machine's clock.
std::vector<std::string> commandLine(const RtcsyncSetup& p_stSetup)
{
    std::vector<std::string> vecArgs = {"/usr/bin/setpriv", "--inh-caps=-sys_time",
                                        "--bounding-set=-sys_time"};
    std::string strPreload = "LD_PRELOAD=" + p_stSetup.strPreload;
    if (p_stSetup.strEmulator.empty()) {
        vecArgs.push_back("/usr/bin/env");
        vecArgs.push_back(strPreload);
    } else {
        // The library must reach the emulated program, not the emulator.
        vecArgs.push_back(p_stSetup.strEmulator);
        vecArgs.push_back("-E");
        vecArgs.push_back(strPreload);
    }
    vecArgs.push_back(p_stSetup.strProgram);
    return vecArgs;
}

std::vector<std::string> environment(RtcChip p_eChip, const std::string& p_strChipTime)
{
    std::vector<std::string> vecEnv;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        if (strncmp(*ppEntry, "I2C_SIM_", 8) != 0 && strncmp(*ppEntry, "LD_PRELOAD=", 11) != 0 &&
            strncmp(*ppEntry, "ASAN_OPTIONS=", 13) != 0)
            vecEnv.push_back(*ppEntry);
    vecEnv.push_back("I2C_SIM_TIME=" + p_strChipTime);
    vecEnv.push_back(std::string("I2C_SIM_LOG=") + kBusLog);
    if (p_eChip == RtcChip::VlfSet)
        vecEnv.push_back("I2C_SIM_VLF=set");
    if (p_eChip == RtcChip::VlfStuck)
        vecEnv.push_back("I2C_SIM_VLF=stuck");
    if (p_eChip == RtcChip::Missing)
        vecEnv.push_back("I2C_SIM_MISSING=1");
    // The preloaded library comes before a sanitizer's runtime.
    const char* pszAsan = getenv("ASAN_OPTIONS");
    vecEnv.push_back(std::string("ASAN_OPTIONS=") + (pszAsan ? pszAsan : "") + ":verify_asan_link_order=0");
    return vecEnv;
}

std::vector<char*> pointers(std::vector<std::string>& p_vecTexts)
{
    std::vector<char*> vecPointers;
    for (std::string& strText : p_vecTexts)
        vecPointers.push_back(&strText[0]);
    vecPointers.push_back(nullptr);
    return vecPointers;
}

void readBusLog(RtcsyncRun& p_stRun)
{
    for (const std::string& strLine : linesOf(kBusLog)) {
        std::istringstream objWords(strLine);
        std::string strOp;
        objWords >> strOp;
        if (strOp == "read" || strOp == "write")
            ++p_stRun.nTransfers;
        long long nClockId = 0, nSeconds = 0;
        if (strOp == "clock_settime" && (objWords >> nClockId >> nSeconds)) {
            p_stRun.bClockAsked = true;
            p_stRun.nAskedSeconds = nSeconds;
            p_stRun.strAskedBy = strOp;
        }
        if (strOp == "settimeofday" && (objWords >> nSeconds)) {
            p_stRun.bClockAsked = true;
            p_stRun.nAskedSeconds = nSeconds;
            p_stRun.strAskedBy = strOp;
        }
    }
}

}  // namespace

RtcsyncRun runRtcsync(const RtcsyncSetup& p_stSetup, RtcChip p_eChip, const std::string& p_strChipTime)
{
    if (p_stSetup.strProgram.empty() || access(p_stSetup.strProgram.c_str(), X_OK) != 0)
        throw SimError("rtcsync is not built: " + p_stSetup.strProgram);
    if (access(p_stSetup.strPreload.c_str(), R_OK) != 0)
        throw SimError("the simulated bus is not built: " + p_stSetup.strPreload);
    for (const char* pszPath : {kOutPath, kErrPath, kBusLog})
        unlink(pszPath);
    std::vector<std::string> vecArgs = commandLine(p_stSetup);
    std::vector<std::string> vecEnv = environment(p_eChip, p_strChipTime);
    std::vector<char*> vecArgPointers = pointers(vecArgs);
    std::vector<char*> vecEnvPointers = pointers(vecEnv);

    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&stActions, STDOUT_FILENO, kOutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&stActions, STDERR_FILENO, kErrPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t nChild = -1;
    int nSpawn = posix_spawn(&nChild, vecArgPointers[0], &stActions, nullptr, vecArgPointers.data(),
                             vecEnvPointers.data());
    posix_spawn_file_actions_destroy(&stActions);
    if (nSpawn != 0)
        throw SimError(std::string("cannot start rtcsync: ") + strerror(nSpawn));
    int nStatus = 0;
    while (waitpid(nChild, &nStatus, 0) < 0)
        if (errno != EINTR)
            throw SimError(std::string("lost rtcsync: ") + strerror(errno));

    RtcsyncRun stRun;
    stRun.nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    stRun.lines = linesOf(kOutPath);
    stRun.strErrors = wholeFile(kErrPath);
    readBusLog(stRun);
    return stRun;
}

}  // namespace vtsim
