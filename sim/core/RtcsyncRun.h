#pragma once
// The real rtcsync program run against the simulated I2C bus: the bus
// library is preloaded into it, the chip's time and state come from the
// bus's settings, and every attempt to set the clock is recorded by the
// bus and answered without reaching this machine's clock. The program runs
// without the right to set the clock as well.

#include <string>
#include <vector>

namespace vtsim {

struct RtcsyncSetup {
    std::string strProgram;  // the rtcsync binary
    std::string strPreload;  // libi2c_sim.so of the same build
    std::string strEmulator;  // qemu-arm for a cross build, else empty
};

// SecondsFixed: the flag is set and the seconds register takes no write, so
// that the time cannot be reset.
enum class RtcChip { Valid, VlfSet, VlfStuck, SecondsFixed, Missing };

struct RtcsyncRun {
    int nExitStatus = -1;  // as the shell sees it: 255 for -1
    std::vector<std::string> lines;  // standard output
    std::string strErrors;  // standard error
    bool bClockAsked = false;
    long long nAskedSeconds = 0;  // the time it asked the clock to be set to
    std::string strAskedBy;  // clock_settime or settimeofday
    int nTransfers = 0;  // read and write transfers on the bus
};

// p_strChipTime: "YYYY-MM-DD hh:mm:ss w" as the bus takes it.
RtcsyncRun runRtcsync(const RtcsyncSetup& p_stSetup, RtcChip p_eChip, const std::string& p_strChipTime);

}  // namespace vtsim
