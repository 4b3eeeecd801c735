#pragma once
// The simulator writes the camera's fixed paths (/mnt/mtd/..., /hd1/...,
// /tmp/merge_style.xml) and the library runs "rm -rf" on some of them, so
// it runs only inside the device sandbox (tools/sandbox): private /mnt,
// /hd1 and /tmp, and no right to set the clock.

#include <string>

namespace vtsim {

// Empty inside the sandbox; otherwise why the simulator must not run.
std::string sandboxProblem();

}  // namespace vtsim
