#pragma once
// The camera application's own calls, without the simulator's checks: the
// controller itself, for the host command and for the programs that
// measure or check it against the shell (the model check, the benchmarks),
// and what the host command's last call returned. A power cut replaces the
// controller: take it again after one.

#include <mutex>
#include <string>

#include "DeviceCore.h"

namespace vtsim {

class HostCalls {
public:
    explicit HostCalls(DeviceCore& p_objCore) : m_objCore(p_objCore) {}

    ISensorController& controller() { return m_objCore.controller(); }
    // What the host command's last call returned ("0", "-34", "true", a
    // value or a text), for a script's expect-result; false before any.
    void noteResult(const std::string& p_strResult);
    bool lastResult(std::string& p_strResult);

private:
    DeviceCore& m_objCore;
    // Guards the host command's last result.
    std::mutex m_mutex;
    bool m_bCalled = false;
    std::string m_strResult;
};

}  // namespace vtsim
