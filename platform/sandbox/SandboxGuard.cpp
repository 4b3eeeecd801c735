#include "SandboxGuard.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vt {

namespace {

constexpr int kCapSysTime = 25;

}  // namespace

std::string sandboxProblem()
{
    // The variable alone could be set by hand; the marker exists only in the
    // sandbox's private root.
    if (getenv("VISTUNE_SANDBOX") == nullptr || access("/.vistune-sandbox", F_OK) != 0)
        return "refusing to run outside the device sandbox";
    if (!clockCapabilityGone())
        return "refusing to run with the right to set the clock";
    return std::string();
}

bool inDeviceSandbox() { return sandboxProblem().empty(); }

// A set that cannot be read counts as holding the right.
bool capabilitySetHasSysTime(const std::string& p_strSet)
{
    std::ifstream objStatus("/proc/self/status");
    std::string strLine;
    while (std::getline(objStatus, strLine)) {
        if (strLine.rfind(p_strSet + ":", 0) != 0)
            continue;
        unsigned long long nCaps = std::stoull(strLine.substr(p_strSet.size() + 1), nullptr, 16);
        return ((nCaps >> kCapSysTime) & 1) != 0;
    }
    return true;
}

bool clockCapabilityGone()
{
    return !capabilitySetHasSysTime("CapEff") && !capabilitySetHasSysTime("CapBnd");
}

}  // namespace vt
