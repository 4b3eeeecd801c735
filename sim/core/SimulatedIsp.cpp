#include "SimulatedIsp.h"

#include "ia_ioctrl.h"

namespace vtsim {

std::vector<IspValue> SimulatedIsp::values()
{
    std::vector<IspValue> vecValues;
    for (const KeyInfo& stKey : m_objKeys.all())
        if (stKey.nIspCmd != 0)
            vecValues.push_back({stKey.nIspCmd, isp_sim::value(static_cast<int32_t>(stKey.nIspCmd))});
    // The one value the ISP changes by itself that no key reads.
    vecValues.push_back({IA_CMD_DN_STATE, isp_sim::value(IA_CMD_DN_STATE)});
    return vecValues;
}

}  // namespace vtsim
