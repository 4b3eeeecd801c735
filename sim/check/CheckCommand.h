#pragma once
// The command line of vtsim check.

#include <string>
#include <vector>

namespace vtsim {

// vtsim check [--profile FILE] [--state DIR | FILES...], p_vecArgs being
// the words after "check". The shipped files are those of p_strFactoryDir
// with the profile p_strProfile. Returns the exit status: 0 without
// errors, 1 with errors, 2 for a command line that cannot be followed.
int checkCommand(const std::vector<std::string>& p_vecArgs, const std::string& p_strFactoryDir,
                 const std::string& p_strProfile);

}  // namespace vtsim
