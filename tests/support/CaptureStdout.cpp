#include "CaptureStdout.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vt {

std::string captureStdout(const std::function<void()>& p_fnBody)
{
    // Flushed on both sides: output buffered before belongs to nobody's
    // capture, output buffered by the body belongs to this one.
    fflush(stdout);
    testing::internal::CaptureStdout();
    p_fnBody();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace vt
