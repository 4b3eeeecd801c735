#pragma once
// Control side of the simulated ISP adjustment library (libisp_sim.so).
// The library exports ia_ioctrl like the camera's own ISP library; these
// functions let tests and the workstation simulator set up the model,
// inspect what the sensor library sent, and make commands fail.
//
// The model is one process-wide object guarded by one lock, so ia_ioctrl
// and every function here may be called from any thread. At the first
// call the model loads the profile named by the environment variable
// ISP_SIM_PROFILE, or the built-in default profile (default.profile)
// when it is unset; one that cannot be read or is refused is named on
// standard error and the default is used. The profile format is described
// in README.md beside this header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VtExport.h"

namespace isp_sim {

// Matches every option in failOnce / failAlways.
constexpr uint32_t kAnyOption = 0xffffffffu;

// The call log keeps the most recent calls only: enough for what any
// command or page asks at once, few enough that a simulator serving a
// page for days holds no more than a few megabytes of them (a range
// answer is 276 bytes).
constexpr size_t kCallLogLimit = 8192;

// One ia_ioctrl call as the ISP saw it.
struct VT_EXPORT Call {
    int32_t cmd;
    uint32_t option;
    std::vector<uint8_t> in;  // bytes read from data (SET: value or record, CORRECT: value)
    std::vector<uint8_t> out;  // bytes written to data (GET, range, CORRECT, status)
    int result;  // what ia_ioctrl returned

    // The i-th little-endian 32-bit word of in / out; 0 past the end.
    uint32_t inWord(size_t i) const;
    uint32_t outWord(size_t i) const;
};

// Replaces the profile and resets the model (values, faults, call log).
// On a parse error the old profile stays, false is returned and *error
// (when given) names the line and the fault.
VT_EXPORT bool loadProfile(const std::string& path, std::string* error = nullptr);
VT_EXPORT bool loadProfileText(const std::string& text, std::string* error = nullptr);
VT_EXPORT void loadDefaultProfile();
VT_EXPORT const char* defaultProfileText();

// Back to the current profile's initial values; clears faults and the log.
VT_EXPORT void reset();

VT_EXPORT std::vector<Call> callLog();
VT_EXPORT void clearCallLog();
// Every call is numbered as it is made, from 1, for the life of the
// process (neither reset nor clearCallLog restarts the count): the calls
// numbered above seen that the log still keeps, oldest first, at most
// limit of the newest of them; *total receives the number of the
// last call made. Lets a reader follow the log without copying it whole.
VT_EXPORT std::vector<Call> callsAfter(uint64_t seen, size_t limit, uint64_t* total);

// The next call of cmd with the option fails with result (no effect on
// the model, nothing written to data). failOnce entries are used up in
// the order they were given; failAlways holds until clearFaults.
VT_EXPORT void failOnce(int32_t cmd, uint32_t option, int result);
VT_EXPORT void failAlways(int32_t cmd, uint32_t option, int result);
VT_EXPORT void clearFaults();

// The device side of the model: a value the ISP changes by itself (the
// day/night mode of IA_CMD_DN_STATE, say) and the status of option 4. Neither
// call is logged.
VT_EXPORT void setValue(int32_t cmd, int32_t value);
VT_EXPORT int32_t value(int32_t cmd);
VT_EXPORT void setExecStatus(int32_t cmd, int32_t status);

}  // namespace isp_sim
