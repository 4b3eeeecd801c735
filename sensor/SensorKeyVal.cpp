#include "SensorKeyVal.h"

#include <cstring>

#include "SensorDebug.h"
#include "ia_ioctrl.h"

namespace {

// Position of the first record of key p_nKey among count records, or -1.
int findKey(const KeyVal* p_pKeyval, u32 count, int32_t p_nKey)
{
    for (u32 i = 0; i < count; ++i) {
        if (p_pKeyval[i].key == static_cast<u32>(p_nKey))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

/*
 * Asks the ISP for its dynamic commands (anew on every call) and has it
 * correct the first record of each. A command without a record is reported
 * and skipped; a null array is reported and left alone.
 */
int keyval_correct(KeyVal* p_pKeyval, u32 count)
{
    SNS_ASSERT(NULL != p_pKeyval);
    if (p_pKeyval == nullptr)
        return SNS_SUCCESS;

    ia_dynamic_params_cmds_st dnaCmdList;
    memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_ASSERT(SNS_SUCCESS ==
               ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList)));
    if (dnaCmdList.cmd_cnt <= 0)
        return SNS_SUCCESS;

    int nCmds = dnaCmdList.cmd_cnt > IA_DYNAMIC_CMDS_MAX ? IA_DYNAMIC_CMDS_MAX : dnaCmdList.cmd_cnt;
    for (int i = 0; i < nCmds; ++i) {
        int index = findKey(p_pKeyval, count, dnaCmdList.cmd_list[i]);
        SNS_ASSERT(-1 != index);
        if (index == -1)
            continue;

        SNS_DEBUG("before correct: (%d,%d)\n", (int)p_pKeyval[index].key, (int)p_pKeyval[index].value);
        SNS_ASSERT(SNS_SUCCESS == ia_ioctrl((ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM,
                                            &p_pKeyval[index].value));
        SNS_PRINT(SNS_COLOR_PLAIN, "after correct: (%d,%d)\n", (int)p_pKeyval[index].key,
                  (int)p_pKeyval[index].value);
    }
    return SNS_SUCCESS;
}
