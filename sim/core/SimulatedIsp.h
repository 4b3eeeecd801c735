#pragma once
// The simulated ISP as the front ends see it beside the library: the values
// it holds, its call log, and the refusals a check makes it give (IspSim.h
// is the ISP itself). Nothing here calls the ISP: a value is read or set as
// if the ISP changed it by itself.

#include <cstdint>
#include <vector>

#include "IspSim.h"
#include "KeyCatalog.h"

namespace vtsim {

struct IspValue {
    u32 nCmd;
    int32_t nValue;
};

class SimulatedIsp {
public:
    // p_objKeys: the key-command table, whose commands values() lists.
    explicit SimulatedIsp(const KeyCatalog& p_objKeys) : m_objKeys(p_objKeys) {}

    // What the ISP holds for a command, without a call.
    int32_t holds(u32 p_nCmd) { return isp_sim::value(static_cast<int32_t>(p_nCmd)); }
    // The value of every command of the key table, and of the day/night state.
    std::vector<IspValue> values();
    // The ISP changes a value by itself.
    void setValue(u32 p_nCmd, int32_t p_nValue) { isp_sim::setValue(static_cast<int32_t>(p_nCmd), p_nValue); }

    std::vector<isp_sim::Call> log() { return isp_sim::callLog(); }
    // The calls numbered above p_nSeen that the log keeps, at most the
    // p_nLimit newest; p_nTotal: the number of the last call made.
    std::vector<isp_sim::Call> callsAfter(uint64_t p_nSeen, size_t p_nLimit, uint64_t& p_nTotal)
    {
        return isp_sim::callsAfter(p_nSeen, p_nLimit, &p_nTotal);
    }
    void clearLog() { isp_sim::clearCallLog(); }

    // The ISP refuses the command with p_nResult from now on (p_nOption
    // isp_sim::kAnyOption for every direction), until heal; failOnce: at
    // its next call of it only. A power cut heals it too.
    void fail(u32 p_nCmd, uint32_t p_nOption, int p_nResult)
    {
        isp_sim::failAlways(static_cast<int32_t>(p_nCmd), p_nOption, p_nResult);
    }
    void failOnce(u32 p_nCmd, uint32_t p_nOption, int p_nResult)
    {
        isp_sim::failOnce(static_cast<int32_t>(p_nCmd), p_nOption, p_nResult);
    }
    void heal() { isp_sim::clearFaults(); }

private:
    const KeyCatalog& m_objKeys;
};

}  // namespace vtsim
