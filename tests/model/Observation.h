#pragma once
// What a camera host can see after a step, as the model expects it and as
// the library and the simulated device show it, and where the two part,
// each difference with the vtsim expect line that states the model's side.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ModelWorld.h"

namespace model {

struct Observation {
    std::string strResult;  // what a host call returned, as vtsim's host shows it
    int nScheme = -1;
    int nMode = 1;
    std::vector<std::vector<u32>> stores;  // every scheme's values, the default scheme's last
    std::map<u32, int32_t> isp;  // by ISP command
    std::map<u32, int32_t> told;  // what the video module was last told, by command; absent: never
    std::vector<std::optional<std::string>> files;  // scheme files, then the version file; none: missing
    int nWarnings = 0;  // version warnings written to the error log during the step
};

struct Difference {
    std::string strKind;  // "result", "scheme", "mode", "stored", "isp", "video", "file", "version", "log"
    std::string strWhat;  // "KEY_BRIGHTNESS in scheme 0"
    std::string strModel;
    std::string strLibrary;
    std::string strExpect;  // the expect line stating the model's side; empty when none can
};

// The differences, the model's side first; p_fnName names a key for the
// expect lines (a number where the simulator knows no name). The result is
// compared only for host calls.
std::vector<Difference> compare(const World& p_stWorld, const Observation& p_stModel,
                                const Observation& p_stLibrary, bool p_bHostCall,
                                const std::function<std::string(u32)>& p_fnName);

}  // namespace model
