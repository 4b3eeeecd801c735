// The simulated ISP's profile, then what the ISP answers from it into
// records of exactly the size its interface gives them: a GET writes one
// value, the version text of command 2496 or the command list of 4112.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "IspProfile.h"
#include "IspSim.h"
#include "ia_ioctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const std::string strText(reinterpret_cast<const char*>(p_pData), p_nSize);
    isp_sim::Profile stProfile;
    std::string strError;
    bool bParsed = isp_sim::parseProfile(strText, stProfile, strError);
    if (bParsed != isp_sim::loadProfileText(strText) || bParsed == !strError.empty())
        vtfuzz::fail("parse and load disagree");
    if (!bParsed)
        return 0;

    std::vector<ia_dynamic_params_cmds_st> vecList(1);
    ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, vecList.data());
    for (int i = 0; i < IA_DYNAMIC_CMDS_MAX && i < vecList[0].cmd_cnt; ++i) {
        std::vector<ia_dynamic_params_attr_st> vecRange(1);
        ia_ioctrl(static_cast<ia_cmd_e>(vecList[0].cmd_list[i]), IA_CMD_OPT_GET_PARAM_RNAGE, vecRange.data());
        int32_t nCmd = vecList[0].cmd_list[i];
        size_t nGetSize = nCmd == 2496                             ? IA_VERSION_TEXT_SIZE
                          : nCmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET ? sizeof(ia_dynamic_params_cmds_st)
                                                                   : sizeof(uint32_t);
        std::vector<char> vecGot(nGetSize);
        ia_ioctrl(static_cast<ia_cmd_e>(nCmd), IA_CMD_OPT_GET, vecGot.data());
        std::vector<uint32_t> vecValue(1);
        ia_ioctrl(static_cast<ia_cmd_e>(nCmd), IA_CMD_OPT_CORRECT_PARAM, vecValue.data());
    }
    std::vector<char> vecVersion(IA_VERSION_TEXT_SIZE);
    ia_ioctrl(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, vecVersion.data());
    return 0;
}
