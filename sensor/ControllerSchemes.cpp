// Schemes and the sensor thread: which parameter set is in force, chosen by
// the host (manual mode) or by the device clock against the time window
// every user scheme stores in its first five entries (automatic mode).

#include <exception>
#include <mutex>
#include <vector>

#include "ControllerLock.h"
#include "ControllerNotices.h"
#include "ControllerRules.h"
#include "ControllerState.h"
#include "IspRecord.h"
#include "ISensorController.h"
#include "KelDeviceTime.h"
#include "SchemeIndex.h"
#include "SensorKeys.h"
#include "SensorReport.h"
#include "TavrinTime.h"
#include "sensor.h"

namespace {

// Positions of the time window in every scheme array.
enum : u32 {
    kPosEnable = 0,
    kPosStartHour = 1,
    kPosStartMin = 2,
    kPosEndHour = 3,
    kPosEndMin = 4,
    kWindowEntries = 5,
};

constexpr u32 kLatestTime = 2400;

// hour x 100 + minute of any stored pair, in 64 bits: in 32, hour 42949673
// would wrap to 00:04 and pass the window check.
using DayTime = unsigned long long;

DayTime timeOfDay(u32 p_nHour, u32 p_nMinute) { return p_nHour * 100ULL + p_nMinute; }

DayTime windowStart(const KeyVal* kv) { return timeOfDay(kv[kPosStartHour].value, kv[kPosStartMin].value); }
DayTime windowEnd(const KeyVal* kv) { return timeOfDay(kv[kPosEndHour].value, kv[kPosEndMin].value); }

// Passes of the scheme logic running on this thread: the sensor thread's
// own, or the one init runs on its caller's thread.
thread_local int t_nPasses = 0;

class PassScope {
public:
    PassScope() { ++t_nPasses; }
    ~PassScope() { --t_nPasses; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
};

// Resends of refused keys running on this thread.
thread_local int t_nResends = 0;

class ResendScope {
public:
    ResendScope() { ++t_nResends; }
    ~ResendScope() { --t_nResends; }
    ResendScope(const ResendScope&) = delete;
    ResendScope& operator=(const ResendScope&) = delete;
};

}  // namespace

bool insideSchemePass() { return t_nPasses > 0; }
bool insideResend() { return t_nResends > 0; }

// A scheme has a window when the table exists and its arrays are long
// enough to hold one; a broken style can give arrays of fewer entries.
bool ISensorController::hasWindow(u32 p_nScheme) const
{
    return m_ppUserKeyVal != nullptr && m_nKeyValSum >= kWindowEntries &&
           isSchemeRow(p_nScheme, g_stSysConf.nSchemeSum);
}

// An index of the scheme table: a user scheme or the default scheme.
bool ISensorController::isSchemeIndex(int p_nScheme) const
{
    return m_ppUserKeyVal != nullptr && isSchemeRow(p_nScheme, g_stSysConf.nSchemeSum);
}

/*
 * Makes p_nScheme (0 to nSchemeSum) current and applies it. True when the
 * switch was made; an index outside the table is reported and refused.
 * The module hears the switch before the call returns (or, when another
 * thread is telling it something, from that thread: ControllerNotices.h).
 */
bool ISensorController::setParamScheme(int p_nScheme)
{
    OperationLock lock(*this, OperationLock::Setter, __FILE__, __LINE__);
    bool bRow = isSchemeRow(p_nScheme, g_stSysConf.nSchemeSum);
    SNS_ASSERT_TEXT("p_nScheme >= 0 && (u32)p_nScheme <= g_stSysConf.nSchemeSum", bRow, "p_nScheme(%d)\n",
                    p_nScheme);
    if (!bRow)
        return false;
    lock.idleSchemeTable();
    bool bSwitched = SNS_SUCCESS == switch_to(p_nScheme);
    lock.deliver();
    return bSwitched;
}

bool ISensorController::getParamScheme(int& p_nScheme)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    p_nScheme = m_nCurScheme;
    return true;
}

/*
 * 1 automatic, 0 manual. Any other value is reported and, when assertions
 * do not end the process, stored: the thread takes every nonzero mode as
 * automatic. Switches nothing itself.
 */
bool ISensorController::setParamMode(int p_nMode)
{
    OperationLock lock(*this, OperationLock::Setter, __FILE__, __LINE__);
    SNS_ASSERT(0 == p_nMode || 1 == p_nMode, "p_nMode(%d)\n", p_nMode);
    lock.idleSchemeTable();
    m_nParamMode = p_nMode;
    return true;
}

bool ISensorController::getParamMode(int& p_nMode)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    p_nMode = m_nParamMode;
    return true;
}

/*
 * nScheme = the lowest enabled user scheme whose window [start, end) holds
 * the device's time of day, else the default scheme. Windows are read from
 * memory, so an unsaved change counts at once. Always SNS_SUCCESS.
 */
int ISensorController::judgeCurScheme(int& nScheme)
{
    LocalTimeRecord stNow = KelDeviceTime::getCurrentTime();
    DayTime nNow = timeOfDay(stNow.hour, stNow.minute);
    u32 nSchemeSum = g_stSysConf.nSchemeSum;
    nScheme = static_cast<int>(nSchemeSum);
    for (u32 i = 0; i < nSchemeSum && hasWindow(i); ++i) {
        const KeyVal* kv = m_ppUserKeyVal[i];
        if (kv[kPosEnable].value != 0 && windowStart(kv) <= nNow && nNow < windowEnd(kv)) {
            nScheme = static_cast<int>(i);
            break;
        }
    }
    return SNS_SUCCESS;
}

/*
 * The window of a scheme before it is saved, from its first five entries:
 * SNS_WINDOW_START_LATE for a start after 24:00, SNS_WINDOW_END_LATE for an
 * end after 24:00, SNS_WINDOW_INVERTED for a start not before its end, else
 * 0. The enable flag is not looked at.
 */
int checkSchemeWindow(const KeyVal* p_pWindow)
{
    SNS_REPORTS_AS("paramCheck");
    DayTime nStart = windowStart(p_pWindow);
    if (nStart > kLatestTime) {
        SNS_DEBUG("failed!!!! nParamSchemeStartTime(%llu)\n", nStart);
        return SNS_WINDOW_START_LATE;
    }
    DayTime nEnd = windowEnd(p_pWindow);
    if (nEnd > kLatestTime) {
        SNS_DEBUG("failed!!!! nParamSchemeEndTime(%llu)\n", nEnd);
        return SNS_WINDOW_END_LATE;
    }
    if (nStart >= nEnd) {
        SNS_DEBUG("failed!!!! nParamSchemeStartTime(%llu) nParamSchemeEndTime(%llu)\n", nStart, nEnd);
        return SNS_WINDOW_INVERTED;
    }
    return 0;
}

/*
 * The window of the current scheme before it is saved (checkSchemeWindow).
 * A scheme without a window (no table, no current scheme, too few entries)
 * cannot be checked and is refused with SNS_WINDOW_INVERTED.
 */
int ISensorController::paramCheck()
{
    if (m_nCurScheme < 0 || !hasWindow(static_cast<u32>(m_nCurScheme))) {
        SNS_ASSERT(m_nCurScheme >= 0 && hasWindow(static_cast<u32>(m_nCurScheme)), "m_nCurScheme(%d)\n",
                   m_nCurScheme);
        return SNS_WINDOW_INVERTED;
    }
    return checkSchemeWindow(m_ppUserKeyVal[m_nCurScheme]);
}

/*
 * Makes nScheme current and applies it in cache mode: only the keys whose
 * values differ from what the ISP was last sent reach it. Every key the ISP
 * accepts is applied; each refusal is reported, and the refused keys go
 * out again at the next application and, in automatic mode, at every pass
 * of the sensor thread until the ISP takes them. A failed application does
 * not undo the switch, nor does the video module's refusal (reported: the
 * ISP and the store both hold the scheme's value). The caller holds the
 * scheme table lock; called by the host without it, the module is told
 * when the switch is done.
 */
int ISensorController::switch_to(int nScheme)
{
    OperationLock lock(*this, OperationLock::Unlocked, __FILE__, __LINE__);
    SNS_DEBUG("switch_to(): %d -> %d\n", m_nCurScheme, nScheme);
    if (!isSchemeIndex(nScheme)) {
        SNS_ASSERT_TEXT("NULL != m_ppUserKeyVal && nScheme >= 0 && (u32)nScheme <= g_stSysConf.nSchemeSum",
                        NULL != m_ppUserKeyVal && nScheme >= 0 &&
                            static_cast<u32>(nScheme) <= g_stSysConf.nSchemeSum,
                        "nScheme(%d)\n", nScheme);
        return -1;
    }
    m_nLastScheme = m_nCurScheme;
    m_nCurScheme = nScheme;
    BusyFlag switching(*this, switching_flag);
    SNS_ASSERT_TEXT("SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)",
                    SNS_SUCCESS == applyRecords(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true, true),
                    "m_nCurScheme(%d) m_nKeyValSum(%d)\n", m_nCurScheme, m_nKeyValSum);
    switching.lower();
    lock.deliver();
    return SNS_SUCCESS;
}

/*
 * One pass of the sensor thread: wait a second, then in automatic mode
 * switch to the scheme the clock selects, unless a reset, revert or switch
 * is under way (then the switch is tried again a pass later); when the
 * clock selects the current scheme, send again what the ISP owes it.
 * The video module hears of the switch before the pass ends, once the
 * scheme table lock is released. An exception is reported here, so the
 * thread goes on with its next pass. Always 0.
 */
int ISensorController::sensorThread()
{
    PassScope pass;
    try {
        schemePass();
    } catch (const std::exception& e) {
        SNS_ASSERT_TEXT("no exception in a pass of the sensor thread", false, "%s\n", e.what());
    } catch (...) {
        SNS_ASSERT_TEXT("no exception in a pass of the sensor thread", false, "unknown exception\n");
    }
    return 0;
}

void ISensorController::schemePass()
{
    SNS_REPORTS_AS("sensorThread");
    // init's pass inside a factory reset: the reset holds the scheme table
    // until it ends, and nothing switches while it runs.
    if (OperationLock::insideReset())
        return;
    // During a reset the pass does not wait: it waits for the reset's
    // scheme table lock instead, and switches at once after it.
    if (!flagSet(resetting_flag))
        TavrinTime::wait(TavrinTime(1, 0));

    OperationLock lock(*this, OperationLock::Pass, __FILE__, __LINE__);
    // uinit ends the thread: no pass switches any more.
    if (flagSet(uniniting_flag) || m_nParamMode == 0)
        return;
    int nScheme = -1;
    judgeCurScheme(nScheme);
    if (nScheme == m_nCurScheme) {
        if (!flagSet(busy_flags))
            resendRefused();
        lock.deliver();
        return;
    }
    if (flagSet(busy_flags))
        return;
    SNS_DEBUG("SCHEME: auto switch_to(%d)\n", nScheme);
    switch_to(nScheme);
    lock.deliver();
}

/*
 * The keys the ISP owes the current scheme, sent again at every pass until
 * the ISP takes them: those whose value in force the ISP refused. That is
 * a key refused by a switch (the store's value, of the scheme now in
 * force) or by an earlier pass's resend, and a host's value stored though
 * the ISP refused it (a threshold during a revert, which goes on past such
 * a refusal). Any value the ISP then takes for the key ends the debt.
 *
 * Not repaired: a host call's record that failed and so was not stored
 * (the host got the negated key; the store keeps its value and the ISP
 * what it held, and a key owed before stays owed); a value sent without
 * the cache (nothing stored; the ISP keeps what the host set without
 * storing, as it keeps every such value); and no one-shot action (a lens
 * move, a focus run, the frame rate), whose stored value sent again would
 * replay an action nobody asked for again.
 *
 * Each refusal was reported when it happened, so a pass that is refused
 * again says nothing.
 */
void ISensorController::resendRefused()
{
    if (!isSchemeIndex(m_nCurScheme))
        return;
    IspRecord& objSent = ispRecord();
    const KeyVal* pScheme = m_ppUserKeyVal[m_nCurScheme];
    std::vector<KeyVal> vecRefused;
    for (u32 i = 0; i < m_nKeyValSum; ++i) {
        const KeyVal& kv = pScheme[i];
        if (kv.key >= KEY_SCHEME_FIRST && kv.key <= KEY_SCHEME_LAST)
            continue;
        if (!objSent.owed(objSent.find(kv.key)))
            continue;
        vecRefused.push_back(kv);
    }
    if (vecRefused.empty())
        return;
    ResendScope resend;
    applyRecords(vecRefused.data(), static_cast<u32>(vecRefused.size()), true, true);
}
