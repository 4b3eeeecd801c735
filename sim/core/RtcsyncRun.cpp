#include "RtcsyncRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "ChildProgram.h"
#include "Folders.h"
#include "SimError.h"

namespace vtsim {

namespace {

// In the sandbox's private /tmp.
const char* const kOutPath = "/tmp/vtsim-rtcsync.out";
const char* const kErrPath = "/tmp/vtsim-rtcsync.err";
const char* const kBusLog = "/tmp/vtsim-rtcsync.bus";

// The bus's settings for the chip of the run.
std::vector<std::string> busSettings(RtcChip p_eChip, const std::string& p_strChipTime)
{
    std::vector<std::string> vecSettings = {"I2C_SIM_TIME=" + p_strChipTime,
                                            std::string("I2C_SIM_LOG=") + kBusLog};
    if (p_eChip == RtcChip::VlfSet)
        vecSettings.push_back("I2C_SIM_VLF=set");
    if (p_eChip == RtcChip::VlfStuck)
        vecSettings.push_back("I2C_SIM_VLF=stuck");
    if (p_eChip == RtcChip::SecondsFixed) {
        vecSettings.push_back("I2C_SIM_VLF=set");
        vecSettings.push_back("I2C_SIM_FIXED_REGS=10");
    }
    if (p_eChip == RtcChip::Missing)
        vecSettings.push_back("I2C_SIM_MISSING=1");
    return vecSettings;
}

void readBusLog(RtcsyncRun& p_stRun)
{
    for (const std::string& strLine : vt::textLines(vt::readFile(kBusLog))) {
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
    vt::CStrings objArgs(
        vt::preloadedCommand(p_stSetup.strProgram, p_stSetup.strPreload, p_stSetup.strEmulator));
    vt::CStrings objEnv(vt::preloadedEnvironment(busSettings(p_eChip, p_strChipTime)));

    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(&stActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&stActions, STDOUT_FILENO, kOutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&stActions, STDERR_FILENO, kErrPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t nChild = -1;
    int nSpawn = posix_spawn(&nChild, objArgs.get()[0], &stActions, nullptr, objArgs.get(), objEnv.get());
    posix_spawn_file_actions_destroy(&stActions);
    if (nSpawn != 0)
        throw SimError(std::string("cannot start rtcsync: ") + strerror(nSpawn));
    int nStatus = 0;
    while (waitpid(nChild, &nStatus, 0) < 0)
        if (errno != EINTR)
            throw SimError(std::string("lost rtcsync: ") + strerror(errno));

    RtcsyncRun stRun;
    stRun.nExitStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    stRun.lines = vt::textLines(vt::readFile(kOutPath));
    stRun.strErrors = vt::readFile(kErrPath);
    readBusLog(stRun);
    return stRun;
}

}  // namespace vtsim
