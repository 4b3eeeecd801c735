/*
 * Switches, saves, reverts and resets schemes through the controller, then compares memory with
 * the scheme file, so that a reported success is not taken at its word. The comparisons rest on
 * currentRecords, which reads the running scheme key by key in factory order, and on
 * inspectSchemeFile, which reads what lies on the flash. The value lock covers a change together
 * with its check, the watch lock covers a scheme switch together with noting it, and a third lock
 * guards the windows remembered for schemes that are not current. A new time window is first tried
 * out on a day plan built from all user schemes, and reaches the library only if the clock would
 * stay on the current scheme.
 */
#include "DeviceSchemes.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "ControllerRules.h"
#include "DeviceState.h"
#include "ISensorController.h"
#include "SchemeIndex.h"
#include "SensorKeys.h"
#include "SimError.h"
#include "TextParse.h"
#include "ValueRules.h"

namespace vtsim {

namespace {

// Order counts: the same records in another sequence are not the same. The sizes are compared
// first because std::equal takes the length from the first list alone and would run past a shorter
// second one.
bool sameRecords(const std::vector<KeyVal>& p_vecA, const std::vector<KeyVal>& p_vecB)
{
    return p_vecA.size() == p_vecB.size() && std::equal(p_vecA.begin(), p_vecA.end(), p_vecB.begin(),
                                                        [](const KeyVal& p_stA, const KeyVal& p_stB) {
                                                            return p_stA.key == p_stB.key &&
                                                                   p_stA.value == p_stB.value;
                                                        });
}

// Whether a file read back holds the values in memory, record by record.
// A key the scheme holds twice is read by its first place only, so a later
// place of it is taken as it stands.
bool holdsValues(const std::vector<KeyVal>& p_vecFile, const std::vector<KeyVal>& p_vecMemory)
{
    if (p_vecFile.size() != p_vecMemory.size())
        return false;
    for (size_t i = 0; i < p_vecFile.size(); ++i) {
        if (p_vecFile[i].key != p_vecMemory[i].key)
            return false;
        // For keys 5, 8, 5 in memory the third record is a later place of 5: its key must still
        // match the file's, but its value is not compared.
        bool bLaterPlace =
            std::any_of(p_vecMemory.begin(), p_vecMemory.begin() + static_cast<long>(i),
                        [&](const KeyVal& p_stEarlier) { return p_stEarlier.key == p_vecFile[i].key; });
        if (!bLaterPlace && p_vecFile[i].value != p_vecMemory[i].value)
            return false;
    }
    return true;
}

}  // namespace

void DeviceSchemes::setScheme(int p_nScheme)
{
    DeviceCore::Change stTold(m_objCore);
    // The factory default is a valid target too. With a sum of 5, rows 0 to 4 are user schemes and
    // 5 is the default. The sum is widened before 1 is taken off, so that a sum of 0 would print
    // -1 and not wrap round.
    if (!isSchemeRow(p_nScheme, m_objCore.schemeSum()))
        throw SimError("scheme " + std::to_string(p_nScheme) + " does not exist: 0.." +
                       std::to_string(static_cast<int64_t>(m_objCore.schemeSum()) - 1) +
                       " are the user schemes, " + std::to_string(m_objCore.schemeSum()) +
                       " the factory default");
    // Held over both the switch and noteScheme, so that whoever takes this lock does not find a
    // switch made but not yet noted.
    std::lock_guard<std::mutex> guard(m_objCore.m_watchMutex);
    if (!m_objCore.controller().setParamScheme(p_nScheme))
        throw SimError("the switch to scheme " + std::to_string(p_nScheme) + " failed");
    m_objCore.noteScheme();
}

void DeviceSchemes::setMode(int p_nMode)
{
    DeviceCore::Change stTold(m_objCore);
    if (p_nMode != 0 && p_nMode != 1)
        throw SimError("mode " + std::to_string(p_nMode) + " does not exist: 0 manual, 1 automatic");
    m_objCore.controller().setParamMode(p_nMode);
}

std::string DeviceSchemes::flush()
{
    DeviceCore::Change stTold(m_objCore);
    // No front end changes a value between the save and its reading back.
    std::lock_guard<std::mutex> guard(m_objCore.m_valueMutex);
    int nScheme = -1;
    // Read before the flush: this is what the file must hold afterwards. The call also sets
    // nScheme, on which the rest of the method depends.
    std::vector<KeyVal> vecMemory = currentRecords(nScheme);
    if (!isUserScheme(nScheme, m_objCore.schemeSum()))
        return std::string();
    std::string strFile = schemeFile(nScheme);
    // Kept only for the failure message, which tells whether a failed save left the file
    // untouched.
    SchemeFileState stBefore = inspectSchemeFile(strFile);
    int nResult = m_objCore.controller().flush();
    // A refused window is told apart from a failed write by its result code, and is reported
    // before the file is looked at again.
    std::string strWhy = windowRefusal(nResult);
    if (!strWhy.empty())
        throw SimError("refused (" + std::to_string(nResult) + "): the window of scheme " +
                       std::to_string(nScheme) + " is invalid, " + strWhy);
    SchemeFileState stAfter = inspectSchemeFile(strFile);
    if (nResult != SNS_SUCCESS)
        throw SimError(
            "scheme " + std::to_string(nScheme) + " was not saved: the library could not write " + strFile +
            " (flush " + std::to_string(nResult) + "); " +
            (sameRecords(stBefore.records, stAfter.records) && stBefore.strProblem == stAfter.strProblem
                 ? "the file is as it was"
                 : "the file changed nonetheless"));
    // Success is judged by the file and not by the result code alone: it must be whole and hold
    // the records read before the flush.
    if (!stAfter.strProblem.empty() || !holdsValues(stAfter.records, vecMemory))
        throw SimError("scheme " + std::to_string(nScheme) + " was not saved: read back, " + strFile +
                       (stAfter.strProblem.empty() ? " does not hold the values in memory"
                                                   : " holds no whole scheme (" + stAfter.strProblem + ")"));
    return strFile;
}

// When the library reports failure it gives no reason, so the rest of the method works one out
// from the file: first whether it is readable, then its keys, then its length. Only when all three
// pass is the ISP named as the one that refused.
void DeviceSchemes::revert()
{
    DeviceCore::Change stTold(m_objCore);
    // No front end changes a value between the revert and its check.
    std::lock_guard<std::mutex> guard(m_objCore.m_valueMutex);
    // Noted before the revert, so that the messages below name the file of the scheme that was to
    // be reverted.
    int nScheme = m_objCore.scheme();
    if (m_objCore.controller().resetToLastParameters()) {
        holdsItsFile("the revert reported success");
        return;
    }
    std::string strFile = schemeFile(nScheme);
    SchemeFileState stFile = inspectSchemeFile(strFile);
    std::vector<u32> vecOrder = m_objCore.keys().factoryOrder();
    if (!stFile.strProblem.empty())
        throw SimError("nothing reverted: " + strFile + " holds no saved scheme (" + stFile.strProblem + ")");
    // Compares up to the shorter of the two lists, so a short file with matching keys is not
    // reported here. The message counts records from 1: a mismatch at i = 0 is record 1.
    for (size_t i = 0; i < stFile.records.size() && i < vecOrder.size(); ++i)
        if (stFile.records[i].key != vecOrder[i])
            throw SimError("nothing reverted: " + strFile + " is of other keys (record " +
                           std::to_string(i + 1) + " is key " + std::to_string(stFile.records[i].key) +
                           ", the scheme's is " + std::to_string(vecOrder[i]) + ")");
    if (stFile.records.size() > vecOrder.size())
        throw SimError("nothing reverted: " + strFile + " holds " + std::to_string(stFile.records.size()) +
                       " records, more than the " + std::to_string(vecOrder.size()) + " of a scheme");
    throw SimError("the ISP refused a value of the saved scheme; the values before it are applied");
}

void DeviceSchemes::reset()
{
    // Values first, then switches: no front end changes a value between the
    // reset and its check.
    std::lock_guard<std::mutex> valueGuard(m_objCore.m_valueMutex);
    std::lock_guard<std::mutex> guard(m_objCore.m_watchMutex);
    // Raises the resetting flag and publishes the change, and undoes it in the destructor, so the
    // flag also falls when one of the checks below throws. It is declared after both guards and so
    // is destroyed first: the flag is down before the locks are released.
    struct Running {
        DeviceSchemes& objDevice;
        explicit Running(DeviceSchemes& p_objDevice) : objDevice(p_objDevice)
        {
            objDevice.m_bResetting = true;
            objDevice.m_objCore.m_objChanges.publish();
        }
        ~Running()
        {
            objDevice.m_bResetting = false;
            objDevice.m_objCore.m_objChanges.publish();
        }
    } stRunning(*this);
    // The result is kept and judged only further down, because the remembered windows and the
    // noted scheme must be brought up to date even when the files could not be written.
    bool bReset = m_objCore.controller().resetParameters();
    {
        // Every scheme is as its file holds it again.
        std::lock_guard<std::mutex> memoryGuard(m_objCore.m_memoryMutex);
        // With the map empty, dayPlan takes the windows of the schemes that are not current from
        // their files.
        m_objCore.m_mapMemoryWindows.clear();
    }
    m_objCore.noteScheme();
    // The new sensor thread's first passes do not wait while the reset runs.
    if (m_objCore.stepped())
        m_objCore.settleSteppedThread();
    if (!bReset)
        throw SimError("the factory settings did not reach the flash: the scheme files or the version file "
                       "could not be written (schemes shows what the files hold)");
    holdsItsFile("the factory reset reported success");
}

// The factory default passes unchecked, as it has no file. For a user scheme a single differing or
// absent key is enough to throw.
void DeviceSchemes::holdsItsFile(const std::string& p_strDone)
{
    int nScheme = m_objCore.scheme();
    if (!isUserScheme(nScheme, m_objCore.schemeSum()))
        return;
    size_t nDiffer = unsavedKeys().size();
    if (nDiffer != 0)
        throw SimError(p_strDone + ", but " + schemeFile(nScheme) + " does not hold what scheme " +
                       std::to_string(nScheme) + " holds: " + std::to_string(nDiffer) + " values differ");
}

std::vector<KeyVal> DeviceSchemes::currentRecords(int& p_nScheme)
{
    std::vector<KeyVal> vecRecords;
    // A switch by the sensor thread while the values are read would mix two
    // schemes: read again until the scheme stayed the same throughout.
    for (int nTry = 0; nTry < 3; ++nTry) {
        // The scheme is read before and after the values. If it was 1 before and 2 after, the list
        // may hold values of both, so it is cleared and read anew, at most three times in all.
        p_nScheme = m_objCore.scheme();
        vecRecords.clear();
        for (u32 nKey : m_objCore.keys().factoryOrder()) {
            int nValue = 0;
            if (!m_objCore.controller().getParameter(static_cast<int>(nKey), nValue))
                throw SimError("the library could not tell " + m_objCore.keys().label(nKey));
            // The cast keeps the bits of a negative value, so -1 is stored as 4294967295, in the
            // unsigned form that file records are compared in.
            vecRecords.push_back({nKey, static_cast<u32>(nValue)});
        }
        if (m_objCore.scheme() == p_nScheme)
            break;
    }
    return vecRecords;
}

std::vector<u32> DeviceSchemes::unsavedKeys()
{
    int nScheme = -1;
    std::vector<KeyVal> vecMemory = currentRecords(nScheme);
    std::vector<u32> vecKeys;
    if (!isUserScheme(nScheme, m_objCore.schemeSum()))
        return vecKeys;
    SchemeFileState stFile = inspectSchemeFile(schemeFile(nScheme));
    // Each key is looked up by its first place in the file. A key the file lacks counts as
    // differing, so a file with no records yields every key. One that the scheme holds twice is
    // listed once, which keeps the count in holdsItsFile a count of keys.
    for (const KeyVal& stRecord : vecMemory) {
        auto it = std::find_if(stFile.records.begin(), stFile.records.end(),
                               [&](const KeyVal& p_stSaved) { return p_stSaved.key == stRecord.key; });
        bool bDiffers = it == stFile.records.end() || it->value != stRecord.value;
        if (bDiffers && std::find(vecKeys.begin(), vecKeys.end(), stRecord.key) == vecKeys.end())
            vecKeys.push_back(stRecord.key);
    }
    return vecKeys;
}

std::vector<SchemeSummary> DeviceSchemes::schemeSummaries()
{
    int nCurrent = m_objCore.scheme();
    size_t nRecords = m_objCore.keys().factoryOrder().size();
    std::vector<SchemeSummary> vecSchemes;
    // One summary per user scheme in rising order, damaged files included, so that the index
    // equals the scheme number. setWindow relies on this when it indexes the day plan.
    for (u32 i = 0; i < m_objCore.schemeSum(); ++i) {
        SchemeSummary stScheme;
        stScheme.nScheme = static_cast<int>(i);
        stScheme.strFile = schemeFile(stScheme.nScheme);
        stScheme.bCurrent = stScheme.nScheme == nCurrent;
        SchemeFileState stFile = inspectSchemeFile(stScheme.strFile);
        stScheme.strProblem = stFile.strProblem;
        // A file of fewer records than a scheme is one the library does not
        // take whole; without five it has no window at all.
        if (stScheme.strProblem.empty() && stFile.records.size() < nRecords)
            stScheme.strProblem =
                std::to_string(stFile.records.size()) + " of " + std::to_string(nRecords) + " records";
        // windowOf stands first in the condition so that it runs for every file and fills stSaved
        // where it can. An earlier problem, such as too few records, keeps its own text.
        if (!windowOf(stFile.records, stScheme.stSaved) && stScheme.strProblem.empty())
            stScheme.strProblem = "no window";
        // Only the current scheme can be compared, since unsavedKeys reads the values of the
        // scheme that is running.
        if (stScheme.bCurrent)
            stScheme.bUnsaved = !unsavedKeys().empty();
        vecSchemes.push_back(stScheme);
    }
    return vecSchemes;
}

// Fills windows and known in step, one entry per summary in the order given. A scheme starts with
// the window of its file, which memory then overrides where it has one.
DayPlan DeviceSchemes::dayPlan(const std::vector<SchemeSummary>& p_vecSchemes)
{
    DayPlan stPlan;
    stPlan.nDefault = static_cast<int>(m_objCore.schemeSum());
    for (const SchemeSummary& stScheme : p_vecSchemes) {
        SchemeWindow stWindow = stScheme.stSaved;
        bool bKnown = stScheme.strProblem.empty();
        // The clock goes by memory: an unsaved window counts.
        if (stScheme.bCurrent) {
            // The scheme number is required by the call but not used here.
            int nScheme = -1;
            bKnown = windowOf(currentRecords(nScheme), stWindow);
        } else {
            // Locked for each lookup and not around the loop, so the lock is not held while
            // currentRecords asks the controller.
            std::lock_guard<std::mutex> guard(m_objCore.m_memoryMutex);
            auto it = m_objCore.m_mapMemoryWindows.find(stScheme.nScheme);
            if (it != m_objCore.m_mapMemoryWindows.end()) {
                // A remembered window makes the scheme known even if its file is missing or
                // damaged.
                stWindow = it->second;
                bKnown = true;
            }
        }
        stPlan.windows.push_back(stWindow);
        stPlan.known.push_back(bKnown);
    }
    return stPlan;
}

// Must follow the same choice as dayPlan: the current scheme always counts as from memory, another
// one only if it has an entry in the map.
bool DeviceSchemes::windowFromMemory(int p_nScheme)
{
    if (p_nScheme == m_objCore.scheme())
        return true;
    std::lock_guard<std::mutex> guard(m_objCore.m_memoryMutex);
    return m_objCore.m_mapMemoryWindows.count(p_nScheme) != 0;
}

// Works from the narrowest check to the widest: each value alone, the window as a whole, the kind
// of scheme, and last the effect on the clock. Nothing is set until all have passed, so a
// check-only call gives the same verdict as a real one.
void DeviceSchemes::setWindow(const SchemeWindow& p_stWindow, bool p_bCheckOnly)
{
    // A check alone changes nothing and so makes no Change object. The pointer is declared before
    // the guard, so a real one is destroyed after the value lock is released.
    std::unique_ptr<DeviceCore::Change> pTold(p_bCheckOnly ? nullptr : new DeviceCore::Change(m_objCore));
    std::lock_guard<std::mutex> guard(m_objCore.m_valueMutex);
    const KeyVal vecWindow[] = {{KEY_SCHEME_ENABLE, p_stWindow.bEnabled ? 1u : 0u},
                                {KEY_SCHEME_START_HOUR, p_stWindow.nStartHour},
                                {KEY_SCHEME_START_MIN, p_stWindow.nStartMinute},
                                {KEY_SCHEME_END_HOUR, p_stWindow.nEndHour},
                                {KEY_SCHEME_END_MIN, p_stWindow.nEndMinute}};
    std::map<u32, int32_t> mapEarlier;
    // Each value is judged with the ones before it taken as set, so the order of the array
    // matters. checkValue expects the value lock, which is held from above.
    for (const KeyVal& stItem : vecWindow) {
        m_objParameters.checkValue(stItem.key, static_cast<int32_t>(stItem.value), mapEarlier);
        mapEarlier[stItem.key] = static_cast<int32_t>(stItem.value);
    }
    std::string strWindow = windowText(p_stWindow);
    int nCode = checkSchemeWindow(vecWindow);
    if (nCode != 0)
        throw ValueRefused("the window " + strWindow + " is refused (" + std::to_string(nCode) +
                           "): " + windowRefusal(nCode));
    int nScheme = m_objCore.scheme();
    if (!isUserScheme(nScheme, m_objCore.schemeSum()))
        throw SimError("scheme " + std::to_string(nScheme) +
                       " is the factory default, which has no window: switch to a user scheme first");
    // Only automatic mode lets the clock choose the scheme. The plan is a local copy, so putting
    // the new window into it touches neither the library nor the remembered windows.
    if (m_objCore.mode() == 1) {
        DayPlan stPlan = dayPlan(schemeSummaries());
        // The index is in range because isUserScheme has passed above and the plan has an entry
        // for each user scheme.
        stPlan.windows[static_cast<size_t>(nScheme)] = p_stWindow;
        stPlan.known[static_cast<size_t>(nScheme)] = true;
        LocalTimeRecord stNow = m_objCore.m_objClock.now();
        int nSelected = schemeAt(stPlan, stNow.hour, stNow.minute);
        if (nSelected != nScheme) {
            char szNow[8];
            // The remainders keep each number to two digits, so the text is five characters and
            // its terminator, which fits the buffer whatever the clock record holds.
            snprintf(szNow, sizeof(szNow), "%02u:%02u", static_cast<unsigned>(stNow.hour % 100),
                     static_cast<unsigned>(stNow.minute % 100));
            // The reasons are tried in order. With scheme 2 current and its window enabled, a
            // selected scheme 1 is named as the lower one that holds the time; a selected 4 means
            // that the new window does not hold it.
            std::string strWhy = !p_stWindow.bEnabled ? "scheme " + std::to_string(nScheme) + " would be off"
                                 : nSelected < nScheme
                                     ? "scheme " + std::to_string(nSelected) + ", a lower one, holds " + szNow
                                     : strWindow + " does not hold " + szNow;
            throw SimError("in automatic mode the clock would switch from scheme " + std::to_string(nScheme) +
                           " to scheme " + std::to_string(nSelected) + " at once (" + strWhy +
                           "): choose Manual first, or a window that holds the device time");
        }
    }
    if (p_bCheckOnly)
        return;
    // The five items go out as one text in a single call. An enabled window from 08:00 to 18:30
    // gives the values 1, 8, 0, 18 and 30, each behind its key.
    std::string strText;
    for (const KeyVal& stItem : vecWindow)
        strText += "(" + std::to_string(stItem.key) + "," + std::to_string(stItem.value) + ")";
    int nResult = m_objCore.controller().setParameters(strText, true);
    if (nResult != SNS_SUCCESS)
        throw SimError("the library refused the window " + strWindow + " (result " + std::to_string(nResult) +
                       ")");
}

std::vector<KeyVal> DeviceSchemes::records(const SchemeSource& p_stSource)
{
    if (p_stSource.eKind == SchemeSource::Current) {
        int nScheme = -1;
        return currentRecords(nScheme);
    }
    if (p_stSource.eKind == SchemeSource::Saved)
        return readSchemeFile(schemeFile(p_stSource.nScheme));
    std::vector<KeyVal> vecRecords;
    // Factory values come in the same key order as currentRecords gives, so the two lists can be
    // compared place by place. A key missing from the table counts as 0.
    for (u32 nKey : m_objCore.keys().factoryOrder()) {
        const KeyInfo* pKey = m_objCore.keys().byKey(nKey);
        vecRecords.push_back({nKey, static_cast<u32>(pKey != nullptr ? pKey->nFactory : 0)});
    }
    return vecRecords;
}

}  // namespace vtsim
