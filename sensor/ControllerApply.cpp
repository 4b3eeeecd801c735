// Parameter application and the value cache: every key goes through its row
// of the key-command table to its handler; in cache mode values the ISP
// already holds are not sent again, and every value is stored in the
// current scheme's array. The link to the host's video stream module lives
// here too.
//
// Nothing here locks: the callers hold the controller lock and the scheme
// table lock, or are a pass of the sensor thread holding the latter.

#include <cstring>

#include "ControllerLock.h"
#include "ControllerNotices.h"
#include "ControllerState.h"
#include "IspRecord.h"
#include "ISensorController.h"
#include "SchemeIndex.h"
#include "SensorKeys.h"
#include "SensorReport.h"
#include "sensor.h"

namespace {

bool isSchemeKey(u32 p_nKey) { return p_nKey >= KEY_SCHEME_FIRST && p_nKey <= KEY_SCHEME_LAST; }

// Results of a handler that come with an error print.
bool isReportedFailure(int p_nResult) { return p_nResult == -1 || p_nResult == -4 || p_nResult == -5; }

// The row used for a key the table does not know: the key is its own command.
keycmd unknownKeyRow(u32 p_nKey)
{
    keycmd stRow{};
    stRow.key = p_nKey;
    stRow.ia_cmd = p_nKey;
    stRow.func = &ISensorController::doIaCmd;
    strncpy(stRow.key_name, "unknow key", sizeof(stRow.key_name) - 1);
    strncpy(stRow.func_name, "ISensorController::doIaCmd", sizeof(stRow.func_name) - 1);
    return stRow;
}

// The ISP calls a handler makes for the record being applied: a handler may
// report success while its ISP call failed (where the video module's result
// is its result, or during a revert). A one-shot action suppressed with
// success counts as done, so that restoring stored values never replays it.
// A handler whose ISP record carries partner keys too notes what the ISP
// took for them.
struct IspCalls {
    int nFailed = 0;
    static constexpr u32 kMaxCarried = 3;  // the day/night time record: three partners
    KeyVal carried[kMaxCarried] = {};
    u32 nCarried = 0;
};

thread_local IspCalls* t_pIspCalls = nullptr;

class CountIspCalls {
public:
    explicit CountIspCalls(IspCalls& p_stCalls) : m_pOuter(t_pIspCalls) { t_pIspCalls = &p_stCalls; }
    ~CountIspCalls() { t_pIspCalls = m_pOuter; }
    CountIspCalls(const CountIspCalls&) = delete;
    CountIspCalls& operator=(const CountIspCalls&) = delete;

private:
    IspCalls* m_pOuter;
};

}  // namespace

void noteCarriedByRecord(u32 p_nKey, u32 p_nValue)
{
    if (t_pIspCalls == nullptr || t_pIspCalls->nCarried == IspCalls::kMaxCarried)
        return;
    t_pIspCalls->carried[t_pIspCalls->nCarried++] = KeyVal{p_nKey, p_nValue};
}

/*
 * Applies p_nKeyValNum records in array order through their handlers. In
 * cache mode a value the ISP was last sent is not sent again, and every
 * value, sent or not, is stored in the current scheme. 0 when every record
 * was handled, else the negated key of the row whose handler failed; the
 * records after it are not applied. Called by the host without a lock, it
 * tells the video module at its end (inside an operation, that operation
 * does).
 */
int ISensorController::setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bCache)
{
    OperationLock lock(*this, OperationLock::Unlocked, __FILE__, __LINE__);
    return lock.deliver(applyRecords(p_pKeyval, p_nKeyValNum, p_bCache, false));
}

/*
 * setParameters, and for a switch (p_bGoOn) the same without stopping at a
 * refused record: every key that can be applied is, each refusal is
 * reported, and the result is the negated key of the first. A refused key
 * is marked unknown in the ISP record, so the next application sends it
 * again, whatever value the store holds, and owed when the value refused
 * is the one in force, so that the sensor thread's passes send it again.
 *
 * The video module hears only what the ISP took: what a handler told it is
 * withdrawn when the handler's ISP call failed. For a host's record (not a
 * switch's), a notice whose refusal is the result carries what the ISP and
 * the store held before, so that the refusal can be undone.
 */
int ISensorController::applyRecords(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bCache, bool p_bGoOn)
{
    SNS_REPORTS_AS("setParameters");
    if (p_nKeyValNum == 0 || p_pKeyval == nullptr)
        return 0;

    IspRecord& objSent = ispRecord();
    // The collector of the operation under way (every caller opens one).
    VideoNotices* pNotices = VideoNotices::current();
    int nFirstFailure = 0;
    for (u32 i = 0; i < p_nKeyValNum; ++i) {
        KeyVal& kv = p_pKeyval[i];
        int nPos = objSent.find(kv.key);
        // The ISP refused a value that is to be stored all the same.
        bool bOweIfStored = false;
        if (p_bCache && isNewest(nPos, kv)) {
            SNS_PRINT(SNS_COLOR_PLAIN,
                      "ignore, (%u,%u) is newest, m_nFlags.switching_flag(%d), m_nLastScheme(%d), "
                      "m_nCurScheme(%d)!!!\n",
                      kv.key, kv.value, flagSet(switching_flag) ? 1 : 0, m_nLastScheme, m_nCurScheme);
            storeSkipped(nPos, kv);
            continue;
        }

        if (!isSchemeKey(kv.key)) {
            keycmd stKeyCmdTmp;
            if (-1 == findFromKeyCmdMap(m_pKeyCmdMap, kv.key, stKeyCmdTmp)) {
                SNS_ASSERT_TEXT("-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)", false,
                                "p_pKeyval[%u].key(%u)", i, kv.key);
                SNS_PRINT(SNS_COLOR_GREEN, "not find (%d) \n", kv.key);
                stKeyCmdTmp = unknownKeyRow(kv.key);
            }
            SNS_PRINT(SNS_COLOR_RED,
                      "====================== set %s (%d,%d) func:%s ia_cmd:%d =====================\n",
                      stKeyCmdTmp.key_name, stKeyCmdTmp.key, kv.value, stKeyCmdTmp.func_name,
                      stKeyCmdTmp.ia_cmd);
            u32 nIspBefore = 0;
            bool bIspKnown = objSent.knownValue(nPos, nIspBefore);
            // Unknown until the handler has returned: an exception on the
            // way leaves the key to be sent again.
            objSent.forget(nPos);
            size_t nMark = pNotices != nullptr ? pNotices->mark() : 0;
            IspCalls stCalls;
            int nRet = 0;
            {
                CountIspCalls count(stCalls);
                nRet = (this->*stKeyCmdTmp.func)(stKeyCmdTmp.ia_cmd, IA_CMD_OPT_SET, &kv.value);
            }
            bool bTaken = nRet == 0 && stCalls.nFailed == 0;
            if (bTaken)
                objSent.sent(nPos, kv.value);
            // A refused value that the store holds in force is owed, and
            // the passes send it again (resendRefused): a switch's or a
            // pass's, which are the scheme's own values, and a host's that
            // is stored although the ISP refused it (a threshold during a
            // revert). A one-shot action never is: sending it again would
            // replay an action nobody asked for.
            if (!bTaken && stKeyCmdTmp.func != &ISensorController::doIaCmd_User) {
                if (p_bGoOn)
                    objSent.owe(nPos);
                else
                    bOweIfStored = p_bCache && nRet == 0;
            }
            // The ISP holds the partners its record carried, whatever the
            // handler's result: a partner known with another value is known
            // no more, so that a later set of that value is sent, not
            // skipped as held. Nothing more is learnt from the record: a
            // partner's own record still goes out as it did.
            for (u32 c = 0; c < stCalls.nCarried; ++c) {
                int nPartner = objSent.find(stCalls.carried[c].key);
                u32 nKnown = 0;
                if (objSent.knownValue(nPartner, nKnown) && nKnown != stCalls.carried[c].value)
                    objSent.forget(nPartner);
            }
            if (pNotices != nullptr && stCalls.nFailed != 0)
                pNotices->withdrawSince(nMark);
            else if (pNotices != nullptr && nRet == 0 && !p_bGoOn && pNotices->bearsResultSince(nMark))
                pNotices->undoableSince(nMark, undoOf(kv.key, p_bCache, bIspKnown, nIspBefore));
            if (nRet != 0) {
                // Refused again at a pass: reported when it was first.
                bool bQuiet = insideResend();
                if (isReportedFailure(nRet) && !bQuiet)
                    SNS_ERROR("set %s (%d,%d) func:%s ia_cmd:%d ~~~failed ia_ret=%d\n", stKeyCmdTmp.key_name,
                              stKeyCmdTmp.key, kv.value, stKeyCmdTmp.func_name, stKeyCmdTmp.ia_cmd, nRet);
                int nFailure = -static_cast<int>(stKeyCmdTmp.key);
                if (!p_bGoOn)
                    return nFailure;
                if (!bQuiet)
                    SNS_WARN("switch_to(%d): key(%u) value(%u) refused(%d), sent again at the next apply\n",
                             m_nCurScheme, kv.key, kv.value, nRet);
                if (nFirstFailure == 0)
                    nFirstFailure = nFailure;
                continue;
            }
        }

        if (!p_bCache)
            continue;
        int nStored = setKeyValToCache(m_nCurScheme, kv.key, kv.value, false);
        if (nStored == -1)
            SNS_DEBUG(
                "SET_KEY_VAL FAILED, m_nCurScheme(%d), p_pKeyval[%d].key(%d), p_pKeyval[%d].value(%d),  "
                "maybe jixin\n",
                m_nCurScheme, i, kv.key, i, kv.value);
        if (bOweIfStored && nStored >= 0)
            objSent.owe(nPos);
    }
    return nFirstFailure;
}

/*
 * The store's part of a record skipped in cache mode. The ISP holds the
 * value already, but the current scheme need not: the value may have gone
 * out without the cache, or the store may have been changed directly. The
 * skip saves the ISP call (and with it the video module's notification),
 * never the store's write. p_nPos is the key's place in the ISP record,
 * which is its place in every scheme array, so the common case of a value
 * the scheme holds already costs no search.
 */
void ISensorController::storeSkipped(int p_nPos, const KeyVal& kv)
{
    if (m_ppUserKeyVal == nullptr || !isUserScheme(m_nCurScheme, g_stSysConf.nSchemeSum))
        return;
    const KeyVal* pScheme = m_ppUserKeyVal[m_nCurScheme];
    if (p_nPos >= 0 && static_cast<u32>(p_nPos) < m_nKeyValSum && pScheme[p_nPos].key == kv.key &&
        pScheme[p_nPos].value == kv.value)
        return;
    setKeyValToCache(static_cast<u32>(m_nCurScheme), kv.key, kv.value, false);
}

/*
 * What undoes a host's record of p_nKey that the video module refuses, read
 * before the record is stored: the ISP gets back what it held before (the
 * value it took last, else the one stored), and in cache mode the current
 * user scheme gets back its stored value. Nothing, when neither is known.
 */
ISensorController::NoticeUndo ISensorController::undoOf(u32 p_nKey, bool p_bCache, bool p_bIspKnown,
                                                        u32 p_nIspValue)
{
    NoticeUndo stUndo;
    stUndo.nKey = p_nKey;
    stUndo.nScheme = m_nCurScheme;
    stUndo.nGeneration = ispRecord().generation();
    u32 nStored = 0;
    bool bHeld =
        m_nCurScheme >= 0 && -1 != getKeyValFromCache(static_cast<u32>(m_nCurScheme), p_nKey, nStored);
    stUndo.bStored = p_bCache && bHeld && isUserScheme(m_nCurScheme, g_stSysConf.nSchemeSum);
    stUndo.nStoredValue = nStored;
    stUndo.bValid = p_bIspKnown || bHeld;
    stUndo.nIspValue = p_bIspKnown ? p_nIspValue : nStored;
    return stUndo;
}

/*
 * Stores p_nVal for p_nKey in the array of scheme p_nScheme: the record's
 * index, -1 when the array has no such key or there is no array, -2 for the
 * default scheme or an index beyond it unless p_bForce.
 */
int ISensorController::setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nVal, bool p_bForce)
{
    if (!p_bForce && !isUserScheme(p_nScheme, g_stSysConf.nSchemeSum))
        return -2;
    // A forced index is not range-checked by its callers; the table itself
    // still is, so that no forced write can land outside it.
    if (m_nKeyValSum == 0 || m_ppUserKeyVal == nullptr || !isSchemeRow(p_nScheme, g_stSysConf.nSchemeSum))
        return -1;
    KeyVal* pKeyVal = m_ppUserKeyVal[p_nScheme];
    for (u32 i = 0; i < m_nKeyValSum; ++i) {
        if (pKeyVal[i].key != p_nKey)
            continue;
        pKeyVal[i].value = p_nVal;
        return static_cast<int>(i);
    }
    return -1;
}

/*
 * The value scheme p_nScheme holds for p_nKey into p_nVal: the record's
 * index, or -1 (p_nVal untouched) when the scheme is out of range, there
 * are no records or the key is not there.
 */
int ISensorController::getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nVal)
{
    if (!isSchemeRow(p_nScheme, g_stSysConf.nSchemeSum)) {
        SNS_PRINT(SNS_COLOR_PLAIN, "can not find val, invalid sheme(%d) \n", static_cast<int>(p_nScheme));
        return -1;
    }
    if (m_nKeyValSum == 0 || m_ppUserKeyVal == nullptr)
        return -1;
    const KeyVal* pKeyVal = m_ppUserKeyVal[p_nScheme];
    for (u32 i = 0; i < m_nKeyValSum; ++i) {
        if (pKeyVal[i].key != p_nKey)
            continue;
        p_nVal = pKeyVal[i].value;
        return static_cast<int>(i);
    }
    return -1;
}

/*
 * True when the ISP is known to hold kv already: kv's value is what the ISP
 * was last successfully sent for its key. The scheme keys never reach the
 * ISP; they are newest when the current scheme holds them.
 */
bool ISensorController::isKeyValNewest(const KeyVal& kv) { return isNewest(ispRecord().find(kv.key), kv); }

bool ISensorController::isNewest(int p_nPos, const KeyVal& kv)
{
    if (!isSchemeKey(kv.key))
        return ispRecord().holds(p_nPos, kv.value);
    u32 nVal = 0;
    if (-1 == getKeyValFromCache(static_cast<u32>(m_nCurScheme), kv.key, nVal))
        return false;
    return nVal == kv.value;
}

/*
 * Sends one command to the ISP; its result unchanged. The value printed
 * after the call is the one the ISP left, so a get shows what it read.
 */
int ISensorController::doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    const int32_t* pValue = static_cast<const int32_t*>(p_pVal);
    SNS_DEBUG("====================== cmd:%d dir:%d val:%d =====================begin\n", p_nKey, p_nDir,
              pValue ? *pValue : 0);
    int nRet = ia_ioctrl(static_cast<ia_cmd_e>(p_nKey), p_nDir, p_pVal);
    if (t_pIspCalls != nullptr && nRet != 0)
        ++t_pIspCalls->nFailed;
    SNS_DEBUG("====================== cmd:%d dir:%d val:%d =====================end\n", p_nKey, p_nDir,
              pValue ? *pValue : 0);
    return nRet;
}

/*
 * A one-shot user action (a lens move, a focus run, the frame rate): dropped
 * with success while the controller initialises, resets, reverts or
 * switches, so that restoring stored values never replays it.
 */
int ISensorController::doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal)
{
    if (flagSet(user_action_blocked_flags)) {
        SNS_DEBUG("ignored auto focus once !!!\n");
        return 0;
    }
    return doIaCmd(p_nKey, p_nDir, p_pVal);
}

// The host hands its module as const; what a notification does to it is
// the module's own business.
void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule)
{
    m_pVideoStreamModule.store(const_cast<VideoStreamModule*>(p_pVideoStreamModule));
}

int ISensorController::notifyToVideo(int p_nKey, int p_nValue)
{
    VideoStreamModule* pModule = m_pVideoStreamModule.load();
    if (pModule == nullptr)
        return 0;
    return pModule->notifySensorParam(p_nKey, p_nValue);
}
