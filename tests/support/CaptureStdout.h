#pragma once
// Standard output of a piece of code, for tests that assert on the exact
// printed lines.

#include <functional>
#include <string>

namespace vt {

// What p_fnBody wrote to standard output (through stdio or straight to
// the descriptor) while it ran.
std::string captureStdout(const std::function<void()>& p_fnBody);

}  // namespace vt
