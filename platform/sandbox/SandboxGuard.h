#pragma once
// The device sandbox (tools/sandbox): private /mnt, /hd1 and /tmp, and no
// right to set the clock. Whatever writes the camera's fixed paths
// (/mnt/mtd/..., /hd1/..., /tmp/merge_style.xml) or lets the library run
// "rm -rf" on some of them runs only inside it.

#include <string>

namespace vt {

// Empty inside the device sandbox; otherwise the reason this process must
// not go on, e.g. "refusing to run outside the device sandbox".
std::string sandboxProblem();
bool inDeviceSandbox();

// True when the named capability set of this process ("CapEff", "CapBnd",
// ...) holds CAP_SYS_TIME, the right to set the clock.
bool capabilitySetHasSysTime(const std::string& p_strSet);

// True when the right to set the clock is gone from the effective and the
// bounding set: nothing this process starts can set the machine's clock.
bool clockCapabilityGone();

}  // namespace vt
