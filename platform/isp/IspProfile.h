#pragma once
// A sensor profile of the simulated ISP: what a given sensor reports
// (see README.md for the text format).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VtExport.h"

namespace isp_sim {

// Allowed values of one dynamic command.
struct DynamicRange {
    int32_t cmd = 0;
    int32_t dft = 0;
    std::vector<int32_t> items;
    bool hasReportedCount = false;
    int32_t reportedCount = 0;  // items_cnt as reported, when it lies
    int line = 0;  // of its dynamic line in the profile text
};

struct Profile {
    std::string version;  // the text of IA_CMD_VERSION_INFO
    std::map<int32_t, int32_t> initial;  // value lines and dynamic defaults
    std::vector<DynamicRange> dynamic;  // in profile order
    std::map<int32_t, int32_t> status;  // option 4 results
    bool versionUnterminated = false;  // the version fills its whole buffer, no NUL
    bool hasReportedCmdCount = false;
    int32_t reportedCmdCount = 0;  // cmd_cnt as reported, when it lies
};

// Parses a profile text; false with error set on the first bad line (and
// *errorLine, when given, to its number).
VT_EXPORT bool parseProfile(const std::string& text, Profile& profile, std::string& error,
                            int* errorLine = nullptr);

}  // namespace isp_sim
