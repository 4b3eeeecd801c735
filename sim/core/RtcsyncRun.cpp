/*
 * Runs the program once and gathers what it did from two sources: its exit status and output come
 * from the captured process, its transfers and clock requests from the log the preloaded bus
 * writes. The chip's state reaches the bus only through environment settings. The old log has to
 * go before the start, and the new one is read after the program has ended.
 */
#include "RtcsyncRun.h"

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
const char* const kBusLog = "/tmp/vtsim-rtcsync.bus";

// The bus's settings for the chip of the run.
std::vector<std::string> busSettings(RtcChip p_eChip, const std::string& p_strChipTime)
{
    // Time and log path are set for every chip; a Valid chip needs nothing more.
    std::vector<std::string> vecSettings = {"I2C_SIM_TIME=" + p_strChipTime,
                                            std::string("I2C_SIM_LOG=") + kBusLog};
    if (p_eChip == RtcChip::VlfSet)
        vecSettings.push_back("I2C_SIM_VLF=set");
    if (p_eChip == RtcChip::VlfStuck)
        vecSettings.push_back("I2C_SIM_VLF=stuck");
    // Two settings together: the flag asks for a reset of the time, and the fixed register keeps
    // that reset from succeeding.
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
        // The clock id comes before the seconds here, unlike in settimeofday. A line whose numbers
        // do not parse is not counted as a request, and of several requests the last one stays.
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
    // The dynamic loader only warns about a preload it cannot open and runs the program
    // regardless, so a missing bus library has to stop the run here.
    if (access(p_stSetup.strPreload.c_str(), R_OK) != 0)
        throw SimError("the simulated bus is not built: " + p_stSetup.strPreload);
    // The path is the same for every run, and readBusLog counts whatever lines it finds, so
    // leftovers would be added to this run's transfers.
    unlink(kBusLog);
    vt::ProgramRun stProgram = vt::runCaptured(
        vt::preloadedCommand(p_stSetup.strProgram, p_stSetup.strPreload, p_stSetup.strEmulator),
        vt::preloadedEnvironment(busSettings(p_eChip, p_strChipTime)));
    if (stProgram.nStartError != 0)
        throw SimError(std::string("cannot start rtcsync: ") + strerror(stProgram.nStartError));
    if (stProgram.nWaitError != 0)
        throw SimError(std::string("lost rtcsync: ") + strerror(stProgram.nWaitError));

    RtcsyncRun stRun;
    stRun.nExitStatus = stProgram.status(128);
    stRun.lines = vt::textLines(stProgram.strOut);
    stRun.strErrors = stProgram.strErr;
    readBusLog(stRun);
    return stRun;
}

}  // namespace vtsim
