// The key-command table: for every parameter key the ISP command that
// carries it, the handler that applies it, and the two names the
// diagnostics print. The rows are data, in table order; init copies them
// into the table the host sees through g_pKeyCmdMap.

#include <cstring>

#include "ISensorController.h"
#include "SensorKeys.h"
#include "SensorReport.h"

keycmd* g_pKeyCmdMap = nullptr;
// The capacity of the first allocation until the first build counts the rows.
int32_t g_nKeyCmdNum = 100;

namespace {

struct KeyCmdRow {
    u32 key;
    u32 ia_cmd;
    ISensorController::KeyHandler func;
    const char* key_name;
    const char* func_name;
};

#define KEY_CMD(key, ia_cmd, handler)                                                                        \
    {                                                                                                        \
        key, ia_cmd, &ISensorController::handler, #key, "&ISensorController::" #handler                      \
    }
#define KEY_CMD_NONE(key)                                                                                    \
    {                                                                                                        \
        key, 0, nullptr, #key, "NULL"                                                                        \
    }

// clang-format off
const KeyCmdRow kKeyCmdRows[] = {
    KEY_CMD(KEY_BRIGHTNESS, 34, doIaCmd),
    KEY_CMD(KEY_SATURATION, 2337, doIaCmd),
    KEY_CMD(KEY_CONTRAST, 2353, doIaCmd),
    KEY_CMD(KEY_SHARPNESS, 2321, doIaCmd),
    KEY_CMD(KEY_METER_AREA, 96, doIaCmd),
    KEY_CMD(KEY_EXPOSE_MODE, 16, doIaCmd),
    KEY_CMD(KEY_MAX_SHUTTER, 49, doIaCmd),
    KEY_CMD(KEY_FIX_SHUTTER, 50, doIaCmd),
    KEY_CMD(KEY_MAX_GAIN, 65, doIaCmd),
    KEY_CMD(KEY_FIX_GAIN, 66, doIaCmd),
    KEY_CMD(KEY_IRIS_SWITCH, 80, doIaCmd),
    KEY_CMD(KEY_IRIS_SPEED, 81, doIaCmd),
    KEY_CMD(KEY_IRIS_POSITION, 82, doIaCmd),
    KEY_CMD(KEY_IRIS_UP, IA_CMD_IRIS_UP, doIaCmd_User),
    KEY_CMD(KEY_IRIS_DOWN, IA_CMD_IRIS_DOWN, doIaCmd_User),
    KEY_CMD(KEY_WB_MODE, 768, doIaCmd),
    KEY_CMD(KEY_R_GAIN, 770, doIaCmd),
    KEY_CMD(KEY_B_GAIN, 771, doIaCmd),
    KEY_CMD(KEY_DN_MODE, 144, doIaCmd),
    KEY_CMD(KEY_DELAY, 147, doIaCmd),
    KEY_CMD(KEY_IR_SWITCH, 160, doIaCmd),
    KEY_CMD(KEY_IR_MODE, 161, doIaCmd),
    KEY_CMD(KEY_IR_AUTO_STRG_NEAR, 162, doIaCmd),
    KEY_CMD(KEY_IR_MANUAL_STRG_NEAR, 163, doIaCmd),
    KEY_CMD(KEY_IR_AUTO_STRG_MEDIUM, 164, doIaCmd),
    KEY_CMD(KEY_IR_MANUAL_STRG_MEDIUM, 165, doIaCmd),
    KEY_CMD(KEY_IR_AUTO_STRG_FAR, 166, doIaCmd),
    KEY_CMD(KEY_IR_MANUAL_STRG_FAR, 167, doIaCmd),
    KEY_CMD(KEY_2D_NR_SWITCH, 2304, doIaCmd),
    KEY_CMD(KEY_2D_NR_MODE, 2305, doIaCmd),
    KEY_CMD(KEY_2D_NR_STRG_A, 2306, doIaCmd),
    KEY_CMD(KEY_2D_NR_STRG_M, 2307, doIaCmd),
    KEY_CMD(KEY_3D_NR_SWITCH, 2308, doIaCmd),
    KEY_CMD(KEY_3D_NR_MODE, 2309, doIaCmd),
    KEY_CMD(KEY_3D_NR_STRG_A, 2312, doIaCmd),
    KEY_CMD(KEY_3D_NR_STRG_M, 2313, doIaCmd),
    KEY_CMD(KEY_WDR_MODE, 2368, doHwdr),
    KEY_CMD(KEY_WDR_STRG, 2369, doIaCmd),
    KEY_CMD(KEY_HLC_SWITCH, 112, doIaCmd),
    KEY_CMD(KEY_HLC_STRG, 113, doIaCmd),
    KEY_CMD(KEY_BLC_SWITCH, 128, doIaCmd),
    KEY_CMD(KEY_BLC_MODE, 129, doIaCmd),
    KEY_CMD(KEY_BLC_STRG, 130, doIaCmd),
    KEY_CMD(KEY_ANTI_SHAKE_SWITCH, 2416, doDIS),
    KEY_CMD(KEY_ANTI_SHAKE_STRG, 2417, doIaCmd),
    KEY_CMD(KEY_DEFLG_SWITCH, 2400, doIaCmd),
    KEY_CMD(KEY_DEFLG_STRG, 2401, doIaCmd),
    KEY_CMD(KEY_IN_OUT_SIDE, 176, doIaCmd),
    KEY_CMD(KEY_MIRROR, 2384, doMirror),
    KEY_CMD(KEY_BEAWAY, 2385, doBeaway),
    KEY_CMD(KEY_DTN_THR, 145, doDNThr),
    KEY_CMD(KEY_NTD_THR, 146, doDNThr),
    KEY_CMD(KEY_DTN_H, 149, doDNTime),
    KEY_CMD(KEY_DTN_M, 150, doDNTime),
    KEY_CMD(KEY_NTD_H, 151, doDNTime),
    KEY_CMD(KEY_NTD_M, 152, doDNTime),
    KEY_CMD(KEY_AUTO_FOCUS_MODE, 1536, doIaCmd),
    KEY_CMD(KEY_AUTO_FOCUS_NEAR_LIMIT, 1537, doIaCmd),
    KEY_CMD(KEY_AUTO_FOCUS_SENSITIVITY, 1538, doIaCmd),
    KEY_CMD(KEY_AUTO_FOCUS_ONCE, 1539, doIaCmd_User),
    KEY_CMD(KEY_LENS_RESET, 1616, doIaCmd_User),
    KEY_CMD(KEY_ZOOM_OUT, 1570, doIaCmd_User),
    KEY_CMD(KEY_ZOOM_IN, 1569, doIaCmd_User),
    KEY_CMD(KEY_FOCUS_NEAR, 1553, doIaCmd_User),
    KEY_CMD(KEY_FOCUS_FAR, 1554, doIaCmd_User),
    KEY_CMD(KEY_DIGITAL_ZOOM, 1584, doIaCmd),
    KEY_CMD(KEY_MZOOM_SPEED, 1571, doIaCmd),
    KEY_CMD_NONE(KEY_SCHEME_ENABLE),
    KEY_CMD_NONE(KEY_SCHEME_START_HOUR),
    KEY_CMD_NONE(KEY_SCHEME_START_MIN),
    KEY_CMD_NONE(KEY_SCHEME_END_HOUR),
    KEY_CMD_NONE(KEY_SCHEME_END_MIN),
    KEY_CMD(KEY_MF_POSITION, 1552, doIaCmd),
    KEY_CMD(KEY_MZ_POSITION, 1568, doIaCmd),
    KEY_CMD(KEY_CAP_OFF_ADJ_DIRECTION, 2432, doImageAdjust),
    KEY_CMD(KEY_CAP_OFF_ADJ_STEP, 2433, doIaCmd),
    KEY_CMD(KEY_CAP_OFF_ADJ_H_MIN, 2434, doIaCmd),
    KEY_CMD(KEY_CAP_OFF_ADJ_H_MAX, 2435, doIaCmd),
    KEY_CMD(KEY_CAP_OFF_ADJ_H_CUR, 2436, doImageAdjust),
    KEY_CMD(KEY_CAP_OFF_ADJ_V_MIN, 2437, doIaCmd),
    KEY_CMD(KEY_CAP_OFF_ADJ_V_MAX, 2438, doIaCmd),
    KEY_CMD(KEY_CAP_OFF_ADJ_V_CUR, 2439, doImageAdjust),
    KEY_CMD(KEY_SENSOR_FPS, 2464, doIaCmd_User),
    KEY_CMD(KEY_FREEZE, 2512, doIaCmd),
    KEY_CMD(KEY_GAMMA, 2528, doIaCmd),
};
// clang-format on

#undef KEY_CMD
#undef KEY_CMD_NONE

constexpr int32_t kKeyCmdRowCount = sizeof(kKeyCmdRows) / sizeof(kKeyCmdRows[0]);
static_assert(kKeyCmdRowCount == 85, "the key-command table has 85 rows");

void copyName(char* p_szField, size_t p_nSize, const char* p_szName)
{
    strncpy(p_szField, p_szName, p_nSize - 1);
}

}  // namespace

/*
 * The row of p_nKey in p_pKeyCmdMap, searched over g_nKeyCmdNum rows: its
 * index, with the row copied into p_stKeyCmd, or -1 with p_stKeyCmd untouched.
 */
int ISensorController::findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd)
{
    int32_t nRows = g_nKeyCmdNum;
    // No table yet (before the first init, after uinit): nothing to search.
    for (int32_t i = 0; p_pKeyCmdMap != nullptr && i < nRows; ++i) {
        if (p_pKeyCmdMap[i].key != p_nKey)
            continue;
        p_stKeyCmd = p_pKeyCmdMap[i];
        return i;
    }
    SNS_PRINT(SNS_COLOR_PLAIN, "cand not find key-cmd while key=%d\n", p_nKey);
    return -1;
}

/*
 * The rows of the table as init writes them, into p_pRows (room for
 * p_nRows); the number of rows of the table, also when fewer fit.
 */
int32_t copyKeyCmdRows(keycmd* p_pRows, int32_t p_nRows)
{
    for (int32_t i = 0; p_pRows != nullptr && i < kKeyCmdRowCount && i < p_nRows; ++i) {
        const KeyCmdRow& row = kKeyCmdRows[i];
        keycmd& out = p_pRows[i];
        out.key = row.key;
        out.ia_cmd = row.ia_cmd;
        out.func = row.func;
        copyName(out.key_name, sizeof(out.key_name), row.key_name);
        copyName(out.func_name, sizeof(out.func_name), row.func_name);
    }
    return kKeyCmdRowCount;
}

/*
 * A fresh, zero-filled table of g_nKeyCmdNum rows (the capacity of the first
 * build, the row count after it), the rows written into it, shared with the
 * host through g_pKeyCmdMap. Without memory there is no table and every
 * lookup misses.
 */
void ISensorController::buildKeyCmdMap()
{
    SNS_REPORTS_AS("init");
    int32_t nCapacity = g_nKeyCmdNum < kKeyCmdRowCount ? kKeyCmdRowCount : g_nKeyCmdNum;
    m_pKeyCmdMap = new (std::nothrow) keycmd[nCapacity];
    g_pKeyCmdMap = m_pKeyCmdMap;
    SNS_ASSERT(NULL != m_pKeyCmdMap, "g_nKeyCmdNum(%d)\n", nCapacity);
    if (m_pKeyCmdMap == nullptr)
        return;
    memset(static_cast<void*>(m_pKeyCmdMap), 0, sizeof(keycmd) * nCapacity);
    copyKeyCmdRows(m_pKeyCmdMap, nCapacity);
    g_nKeyCmdNum = kKeyCmdRowCount;
}
