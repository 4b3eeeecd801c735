/*
 * Looks for the sandbox's two marks, then at the process's own capabilities, and returns the first
 * problem found as text.
 */
#include "SandboxCheck.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vtsim {

namespace {

constexpr int kCapSysTime = 25;

// True unless the capability set named (CapEff, CapBnd) lacks CAP_SYS_TIME.
bool holdsClockRight(const std::string& p_strSet)
{
    std::ifstream objStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(objStatus, strLine)) {
        if (strLine.rfind(p_strSet + ":", 0) != 0)
            continue;
        // The set is a hexadecimal mask: 2000000 has just bit 25 set.
        unsigned long long nCaps = std::stoull(strLine.substr(p_strSet.size() + 1), nullptr, 16);
        return ((nCaps >> kCapSysTime) & 1) != 0;
    }
    // If the set cannot be read, the right counts as held, so the simulator refuses.
    return true;
}

}  // namespace

std::string sandboxProblem()
{
    if (getenv("VISTUNE_SANDBOX") == nullptr || access("/.vistune-sandbox", F_OK) != 0)
        return "refusing to run outside the device sandbox: start it with tools/vtsim";
    // The bounding set counts too, because it limits what a program started later could gain.
    if (holdsClockRight("CapEff") || holdsClockRight("CapBnd"))
        return "refusing to run with the right to set the clock: start it with tools/vtsim";
    return std::string();
}

}  // namespace vtsim
