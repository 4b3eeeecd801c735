// The special key handlers: keys the video module must hear of as well, and
// keys whose value reaches the ISP combined with a partner key's value. The
// handlers keep no state; partner values are read from the current scheme.
//
// Inside an operation the video module hears of a value once the locks are
// released (ControllerNotices.h): after the operation's ISP calls, also
// where a handler below tells it first, and only when the handler's ISP
// call took the value (what a handler told is withdrawn otherwise). Called
// by the host alone, a handler tells it at once, in the order written here.

#include "ControllerNotices.h"
#include "ControllerState.h"
#include "ISensorController.h"
#include "SensorKeys.h"
#include "SensorReport.h"

namespace {

// With the corridor mode on, the picture is turned a quarter, so the
// horizontal and vertical mirrors change places; other values stay.
u32 combinedMirror(u32 p_nMirror, u32 p_nBeaway)
{
    if (p_nBeaway == 0)
        return p_nMirror;
    if (p_nMirror == 1)
        return 2;
    if (p_nMirror == 2)
        return 1;
    return p_nMirror;
}

u32 valueAt(const void* p_pVal) { return *static_cast<const u32*>(p_pVal); }

}  // namespace

// The value the current scheme holds for p_nKey; 0 when it holds none.
u32 ISensorController::storedValue(u32 p_nKey)
{
    u32 nVal = 0;
    getKeyValFromCache(static_cast<u32>(m_nCurScheme), p_nKey, nVal);
    return nVal;
}

// Wide dynamic range: the ISP first, then the video module, whose result
// is the handler's. The module hears only a value the ISP took: after a
// refusal the ISP still has the one the module knows (reported, except at
// a pass that sends the value again, which was reported the first time),
// and the refusal is the handler's result, since no module was asked: a
// value the ISP refused is neither a success for the host nor stored.
int ISensorController::doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    int nIsp = doIaCmd(p_nKey, p_nDir, p_pVal);
    if (nIsp != SNS_SUCCESS) {
        if (!insideResend())
            SNS_ASSERT_TEXT("SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)", false);
        return nIsp;
    }
    return tellVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)),
                     SNS_VIDEO_RESULT("SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)"));
}

// Image offset: as wide dynamic range.
int ISensorController::doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    int nIsp = doIaCmd(p_nKey, p_nDir, p_pVal);
    if (nIsp != SNS_SUCCESS) {
        if (!insideResend())
            SNS_ASSERT_TEXT("SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)", false);
        return nIsp;
    }
    return tellVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)),
                     SNS_VIDEO_RESULT("SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)"));
}

// Stabilisation: the video module first, then the ISP (as the module hears
// it when the handler is called alone).
int ISensorController::doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    tellVideo(static_cast<int>(p_nKey), static_cast<int>(valueAt(p_pVal)),
              SNS_VIDEO_CHECK("SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)"));
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

// Mirror: video and ISP get the mirror combined with the stored corridor mode.
int ISensorController::doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    u32 nBeaway = storedValue(KEY_BEAWAY);
    u32 nMirror = combinedMirror(valueAt(p_pVal), nBeaway);
    SNS_DEBUG("nMirror(%u --> %u), nBeaway:%u\n", valueAt(p_pVal), nMirror, nBeaway);
    tellVideo(static_cast<int>(p_nKey), static_cast<int>(nMirror),
              SNS_VIDEO_CHECK("SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)"));
    return doIaCmd(p_nKey, p_nDir, &nMirror);
}

// Corridor mode: the video module gets the stored mirror recombined and the
// new corridor mode; the ISP gets the corridor mode alone.
int ISensorController::doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    u32 nBeaway = valueAt(p_pVal);
    u32 nMirror = combinedMirror(storedValue(KEY_MIRROR), nBeaway);
    tellVideo(IA_CMD_UI_MIRROR, static_cast<int>(nMirror),
              SNS_VIDEO_CHECK("SNS_SUCCESS == notifyToVideo(IA_CMD_UI_MIRROR, nMirror)"));
    tellVideo(static_cast<int>(p_nKey), static_cast<int>(nBeaway),
              SNS_VIDEO_CHECK("SNS_SUCCESS == notifyToVideo(p_nKey, nBeaway)"));
    return doIaCmd(p_nKey, p_nDir, &nBeaway);
}

// Day/night thresholds travel as one record, the stored partner with the
// new value, and the ISP takes both (what setParameters knows of the
// partner follows). A revert restores the saved pair even when the ISP
// refuses one combination on the way.
int ISensorController::doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    dn_thr_st stThr{};
    if (p_nKey == KEY_DTN_THR) {
        stThr.d2n_thr = valueAt(p_pVal);
        stThr.n2d_thr = storedValue(KEY_NTD_THR);
    } else {
        stThr.d2n_thr = storedValue(KEY_DTN_THR);
        stThr.n2d_thr = valueAt(p_pVal);
    }
    SNS_PRINT(SNS_COLOR_PLAIN, "m_nCurScheme(%u) dn_thr_st.d2n_thr(%u) dn_thr_st.n2d_thr(%u)\n",
              static_cast<u32>(m_nCurScheme), stThr.d2n_thr, stThr.n2d_thr);
    int nRet = doIaCmd(p_nKey, p_nDir, &stThr);
    if (nRet == SNS_SUCCESS) {
        if (p_nKey == KEY_DTN_THR)
            noteCarriedByRecord(KEY_NTD_THR, stThr.n2d_thr);
        else
            noteCarriedByRecord(KEY_DTN_THR, stThr.d2n_thr);
    }
    if (flagSet(reverting_flag))
        return 0;
    return nRet;
}

// Day/night switching times travel as one record, the three stored
// partners with the new value, all of which the ISP takes.
int ISensorController::doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    dn_time_st stTime{};
    stTime.d2n_hour = p_nKey == KEY_DTN_H ? valueAt(p_pVal) : storedValue(KEY_DTN_H);
    stTime.d2n_min = p_nKey == KEY_DTN_M ? valueAt(p_pVal) : storedValue(KEY_DTN_M);
    stTime.n2d_hour = p_nKey == KEY_NTD_H ? valueAt(p_pVal) : storedValue(KEY_NTD_H);
    bool bOwnField = p_nKey == KEY_DTN_H || p_nKey == KEY_DTN_M || p_nKey == KEY_NTD_H;
    stTime.n2d_min = bOwnField ? storedValue(KEY_NTD_M) : valueAt(p_pVal);
    SNS_PRINT(SNS_COLOR_PLAIN,
              "m_nCurScheme(%u) dn_time_st.d2n_hour(%u) dn_time_st.d2n_min(%u) dn_time_st.n2d_hour(%u) "
              "dn_time_st.n2d_min(%u) \n",
              static_cast<u32>(m_nCurScheme), stTime.d2n_hour, stTime.d2n_min, stTime.n2d_hour,
              stTime.n2d_min);
    int nRet = doIaCmd(p_nKey, p_nDir, &stTime);
    if (nRet != SNS_SUCCESS)
        return nRet;
    u32 nOwnKey = bOwnField ? p_nKey : static_cast<u32>(KEY_NTD_M);
    const KeyVal stFields[] = {{KEY_DTN_H, stTime.d2n_hour},
                               {KEY_DTN_M, stTime.d2n_min},
                               {KEY_NTD_H, stTime.n2d_hour},
                               {KEY_NTD_M, stTime.n2d_min}};
    for (const KeyVal& kv : stFields)
        if (kv.key != nOwnKey)
            noteCarriedByRecord(kv.key, kv.value);
    return nRet;
}

// The day/night state the ISP is in now.
bool ISensorController::getDNMode(int& p_nMode)
{
    return SNS_SUCCESS == doIaCmd(IA_CMD_DN_STATE, IA_CMD_OPT_GET, &p_nMode);
}
