// The dynamic-parameter style, the factory data built from it and the
// correction, against an ISP whose profile is part of the input (the
// built-in one when that part is refused).

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "IspSim.h"
#include "SensorDnaStyle.h"
#include "SensorKeyVal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 2);
    if (!isp_sim::loadProfileText(vecParts[1]))
        isp_sim::loadDefaultProfile();
    std::vector<char> vecStyle(vecParts[0].c_str(), vecParts[0].c_str() + strlen(vecParts[0].c_str()) + 1);

    std::string strAdapted;
    getDnaStyle(vecStyle.data(), strAdapted);

    // Exactly the room init gives it, so that a record too many is caught.
    std::vector<KeyVal> vecKeyVal(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    getFctData(vecStyle.data(), vecKeyVal.data(), &nNum);
    if (nNum > SNS_FCT_KEYVAL_MAX)
        vtfuzz::fail("more factory records than the array holds");
    keyval_correct(vecKeyVal.data(), nNum);
    return 0;
}
