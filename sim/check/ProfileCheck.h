#pragma once
// The simulated ISP's sensor profile: read, loaded into the ISP the library
// then asks, and checked for ranges the ISP itself would break.

#include <string>

#include "CheckReport.h"

namespace vtsim {

// Loads the profile into the simulated ISP (an empty one when it is
// refused) and returns its version text.
std::string checkProfile(const std::string& p_strFile, CheckReport& p_objReport);

}  // namespace vtsim
