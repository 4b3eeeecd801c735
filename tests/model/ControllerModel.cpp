/*
 * Predicts how the controller behaves, one session step at a time: apply carries out a step on the
 * modelled store, ISP, flash files and faults, and observe returns the state it leaves. Host
 * calls, scheme switches and sensor passes meet in applyRecords, which runs records through handle
 * and ispSet and gathers notices that deliver tells the video module afterwards. m_vecSent keeps
 * what the ISP is known to have taken per key, m_vecOwed what a later pass must send again.
 * ModelRules turns single behaviours off. start has to run first, because the constructor fills
 * the store with zeros, not with factory values.
 */
#include "ControllerModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace model {

namespace {

// The window keys stay between store and files: applyRecords hands them to no handler, so the ISP
// does not receive them.
constexpr u32 kFirstWindowKey = 8000;
constexpr u32 kLastWindowKey = 8004;
constexpr u32 kMirror = 2384;
constexpr u32 kBeaway = 2385;
// These two travel to the ISP as one record of two words, so setting either also sends the stored
// value of the other.
constexpr u32 kDayToNight = 145;
constexpr u32 kNightToDay = 146;
constexpr u32 kFirstTime = 149;  // the four switching times, 149 to 152
// Times are hour * 100 + minute. 2400 is allowed so that a window can reach the end of the day,
// its end being exclusive.
constexpr u32 kLatestTime = 2400;

bool isWindowKey(u32 p_nKey) { return p_nKey >= kFirstWindowKey && p_nKey <= kLastWindowKey; }

// With the corridor mode on, the two mirrors change places.
u32 combinedMirror(u32 p_nMirror, u32 p_nBeaway)
{
    if (p_nBeaway == 0)
        return p_nMirror;
    // Values other than 1 and 2 pass through: with the mode on, 1 gives 2 and 2 gives 1, but 0
    // stays 0 and 3 stays 3.
    return p_nMirror == 1 ? 2 : p_nMirror == 2 ? 1 : p_nMirror;
}

// The file image is the raw memory of the records, in the machine's own layout and byte order.
// reset compares such images byte by byte, so the order of the records counts too.
std::string bytesOf(const std::vector<KeyVal>& p_vecRecords)
{
    return std::string(reinterpret_cast<const char*>(p_vecRecords.data()),
                       p_vecRecords.size() * sizeof(KeyVal));
}

std::vector<KeyVal> recordsOf(const std::string& p_strBytes)
{
    // Bytes at the end that do not fill a whole record are dropped.
    std::vector<KeyVal> vecRecords(p_strBytes.size() / sizeof(KeyVal));
    memcpy(static_cast<void*>(vecRecords.data()), p_strBytes.data(), vecRecords.size() * sizeof(KeyVal));
    return vecRecords;
}

std::string boolText(bool p_bValue) { return p_bValue ? "true" : "false"; }

// One decimal number as the camera's texts hold it: blanks, a sign, digits.
bool scanNumber(const std::string& p_strText, size_t& p_nAt, bool p_bBlanks, int32_t& p_nValue)
{
    // Reads on a copy of the position: when no digit is found, p_nAt and p_nValue are left as they
    // were.
    size_t i = p_nAt;
    while (p_bBlanks && i < p_strText.size() && isspace(static_cast<unsigned char>(p_strText[i])))
        ++i;
    bool bNegative = false;
    if (i < p_strText.size() && (p_strText[i] == '+' || p_strText[i] == '-'))
        bNegative = p_strText[i++] == '-';
    size_t nDigits = i;
    long long nValue = 0;
    while (i < p_strText.size() && isdigit(static_cast<unsigned char>(p_strText[i]))) {
        // Held at 2^40, so that a long run of digits cannot overflow, yet still beyond 32 bits, so
        // that the clamp below gives the limit: 99999999999999 reads as 2147483647, and with a
        // minus as -2147483648.
        nValue = std::min(nValue * 10 + (p_strText[i] - '0'), 1LL << 40);
        ++i;
    }
    // Blanks or a sign without a digit after them are not a number.
    if (i == nDigits)
        return false;
    nValue = bNegative ? -nValue : nValue;
    p_nValue = static_cast<int32_t>(std::clamp<long long>(nValue, INT32_MIN, INT32_MAX));
    p_nAt = i;
    return true;
}

// The items of a value list: from each "(" to the first ")" after it,
// "(key,value)"; an item whose two numbers cannot both be read is skipped
// and not counted.
std::vector<KeyVal> scanItems(const std::string& p_strText, u32& p_nCount)
{
    std::vector<KeyVal> vecItems;
    p_nCount = 0;
    size_t i = 0;
    while (i < p_strText.size()) {
        size_t nOpen = p_strText.find('(', i);
        if (nOpen == std::string::npos || nOpen + 1 >= p_strText.size())
            break;
        size_t nClose = p_strText.find(')', nOpen + 1);
        if (nClose == std::string::npos)
            break;
        // The piece runs from the first "(" to the first ")", so in "((1,2)(3,4)" the first piece
        // is "((1,2)", which fails at its second bracket, and only (3,4) is counted.
        std::string strPiece = p_strText.substr(nOpen, nClose - nOpen + 1);
        size_t nAt = 1;
        int32_t nKey = 0;
        int32_t nValue = 0;
        // Blanks may stand before a number but not between the first number and the comma: "( 5,
        // 7)" is read, "(5 ,7)" is skipped. What follows the second number is ignored, so "(5,7x)"
        // gives 5 and 7.
        if (scanNumber(strPiece, nAt, true, nKey) && nAt < strPiece.size() && strPiece[nAt] == ',' &&
            scanNumber(strPiece, ++nAt, true, nValue)) {
            // A negative number is kept as its 32-bit pattern: -1 becomes 4294967295, and the
            // texts sent back cast it to signed again.
            vecItems.push_back({static_cast<u32>(nKey), static_cast<u32>(nValue)});
            ++p_nCount;
        }
        i = nClose + 1;
    }
    return vecItems;
}

}  // namespace

// Turns off the rules named in a comma-separated list; 24.3 and 24.4 each stand for a group of
// three. Empty names are skipped. An unknown name ends the reading with false, but the names
// before it have already taken effect. Nothing here turns a rule on again.
bool ModelRules::turnOff(const std::string& p_strNames, std::string& p_strUnknown)
{
    std::stringstream objNames(p_strNames);
    std::string strName;
    while (std::getline(objNames, strName, ',')) {
        if (strName == "23.2")
            bSkipStores = false;
        else if (strName == "23.6")
            bResetOnce = false;
        else if (strName == "24.1")
            bModuleSeesIsp = false;
        else if (strName == "24.2")
            bResetKeepsThread = false;
        else if (strName == "24.3")
            bUndoRefused = bTellTaken = bPassesResend = false;
        else if (strName == "24.3a")
            bUndoRefused = false;
        else if (strName == "24.3b")
            bTellTaken = false;
        else if (strName == "24.3c")
            bPassesResend = false;
        else if (strName == "24.4")
            bFlushVersion = bResetAppliesScheme0 = bNoScheme0Flush = false;
        else if (strName == "24.4a")
            bFlushVersion = false;
        else if (strName == "24.4b")
            bResetAppliesScheme0 = false;
        else if (strName == "24.4c")
            bNoScheme0Flush = false;
        else if (strName == "pairs")
            bPairs = false;
        else if (strName == "first-refusal")
            bFirstRefusal = false;
        else if (strName == "one-shot")
            bOneShotStays = false;
        else if (strName == "scheme0-saved")
            bScheme0Saved = false;
        else if (strName == "isp-refusal")
            bIspRefusalFails = false;
        else if (!strName.empty()) {
            p_strUnknown = strName;
            return false;
        }
    }
    return true;
}

std::string ModelRules::offList() const
{
    std::string strList;
    auto add = [&](bool p_bOn, const char* p_pszName) {
        if (!p_bOn)
            strList += (strList.empty() ? "" : ",") + std::string(p_pszName);
    };
    add(bSkipStores, "23.2");
    add(bResetOnce, "23.6");
    add(bModuleSeesIsp, "24.1");
    add(bResetKeepsThread, "24.2");
    if (!bUndoRefused && !bTellTaken && !bPassesResend) {
        add(false, "24.3");
    } else {
        add(bUndoRefused, "24.3a");
        add(bTellTaken, "24.3b");
        add(bPassesResend, "24.3c");
    }
    if (!bFlushVersion && !bResetAppliesScheme0 && !bNoScheme0Flush) {
        add(false, "24.4");
    } else {
        add(bFlushVersion, "24.4a");
        add(bResetAppliesScheme0, "24.4b");
        add(bNoScheme0Flush, "24.4c");
    }
    add(bPairs, "pairs");
    add(bFirstRefusal, "first-refusal");
    add(bOneShotStays, "one-shot");
    add(bScheme0Saved, "scheme0-saved");
    add(bIspRefusalFails, "isp-refusal");
    return strList;
}

ControllerModel::ControllerModel(const World& p_stWorld, const ModelRules& p_stRules)
    : m_stWorld(p_stWorld), m_stRules(p_stRules)
{
    size_t nKeys = m_stWorld.keys.size();
    // One row more than there are user schemes: the row at index nSchemeSum is the default scheme,
    // which init fills with the factory values.
    m_vecStore.assign(m_stWorld.nSchemeSum + 1, std::vector<u32>(nKeys, 0));
    // An empty entry means that it is not known what the ISP holds for the key, which is different
    // from a known 0.
    m_vecSent.assign(nKeys, std::nullopt);
    m_vecOwed.assign(nKeys, false);
    // The flash starts empty. The slot at index nSchemeSum, the default scheme's number, is the
    // version file, since the default scheme has no file.
    m_vecFiles.assign(m_stWorld.nSchemeSum + 1, std::nullopt);
    m_mapIsp = m_stWorld.ispPowerOn;
}

void ControllerModel::start()
{
    init(false);
    // The first start is at debug level 1, which logs no warning; the
    // session then raises it to 4.
    m_nWarnings = 0;
}

bool ControllerModel::filePresent(int p_nScheme) const
{
    // A negative number asks for the version file.
    size_t nIndex = p_nScheme < 0 ? m_stWorld.nSchemeSum : static_cast<size_t>(p_nScheme);
    return m_vecFiles[nIndex].has_value();
}

u32 ControllerModel::fileRecords(int p_nScheme) const
{
    const std::optional<std::string>& optBytes = m_vecFiles[static_cast<size_t>(p_nScheme)];
    // Counts whole records, so a missing file and one shorter than a record both give 0.
    return optBytes ? static_cast<u32>(optBytes->size() / sizeof(KeyVal)) : 0;
}

// One call to the ISP. A fault set for the command is returned before anything is written, so the
// ISP keeps its old value. One-time faults come before the lasting one, oldest first, and each is
// used up by the call it answers.
int ControllerModel::ispSet(u32 p_nCmd, const std::vector<u32>& p_vecWords)
{
    for (auto it = m_queIspOnce.begin(); it != m_queIspOnce.end(); ++it)
        if (it->first == p_nCmd) {
            int nResult = it->second;
            m_queIspOnce.erase(it);
            return nResult;
        }
    auto itAlways = m_mapIspAlways.find(p_nCmd);
    if (itAlways != m_mapIspAlways.end())
        return itAlways->second;
    // Either command writes both values, in a fixed word order, so the caller must pass two words
    // here and four for the switching times.
    if (p_nCmd == kDayToNight || p_nCmd == kNightToDay) {
        m_mapIsp[kDayToNight] = static_cast<int32_t>(p_vecWords[0]);
        m_mapIsp[kNightToDay] = static_cast<int32_t>(p_vecWords[1]);
    } else if (p_nCmd >= kFirstTime && p_nCmd < kFirstTime + 4) {
        for (u32 i = 0; i < 4; ++i)
            m_mapIsp[kFirstTime + i] = static_cast<int32_t>(p_vecWords[i]);
    } else {
        m_mapIsp[p_nCmd] = static_cast<int32_t>(p_vecWords[0]);
    }
    return 0;
}

// The current scheme's value of a key; 0 when there is none.
u32 ControllerModel::stored(u32 p_nKey) const
{
    int nPos = m_stWorld.position(p_nKey);
    if (m_nCur < 0 || nPos < 0)
        return 0;
    return m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)];
}

// The ISP took p_nValue for the key at p_nPos: known, and owed no more.
void ControllerModel::taken(size_t p_nPos, u32 p_nValue)
{
    m_vecSent[p_nPos] = p_nValue;
    m_vecOwed[p_nPos] = false;
}

// A pair's record took a partner's value: what was known of the partner
// holds only if it is that value. The partner's own record still goes out.
void ControllerModel::noteCarried(u32 p_nKey, u32 p_nValue)
{
    int nPos = m_stWorld.position(p_nKey);
    if (nPos < 0)
        return;
    std::optional<u32>& optSent = m_vecSent[static_cast<size_t>(nPos)];
    // Say 146 was sent as 20 without being stored, the store holds 30, and 145 is then set: the
    // record carries 30, so the known 20 is dropped. Otherwise a later cached set of 146 to 20
    // would be skipped though the ISP holds 30.
    if (optSent && *optSent != p_nValue)
        optSent.reset();
}

// Only the last value per command is kept.
void ControllerModel::tell(u32 p_nCmd, int32_t p_nValue) { m_mapTold[p_nCmd] = p_nValue; }

// The module hears only what the ISP took: a handler's notices go when its
// ISP call fails.
int ControllerModel::withdrawnIfRefused(int p_nIsp, size_t p_nMark, Outcome& p_stOut) const
{
    // Cuts back to the length taken before this handler's notices, so those of earlier records
    // stay in the list.
    if (p_nIsp != 0 && m_stRules.bModuleSeesIsp && p_stOut.notices.size() > p_nMark)
        p_stOut.notices.resize(p_nMark);
    return p_nIsp;
}

// One key through its handler: its result; p_bIspFailed when an ISP call
// inside it failed whatever the result.
int ControllerModel::handle(const KeyRow& p_stRow, u32 p_nValue, const Apply& p_stApply, Outcome& p_stOut,
                            bool& p_bIspFailed)
{
    // Gathered, a notice gives 0 here and a refusal shows only in deliver. Told at once, the
    // module's refusal becomes the handler's own result.
    auto notice = [&](u32 p_nCmd, u32 p_nTold, bool p_bResult) -> int {
        if (!p_stApply.bAtOnce) {
            p_stOut.notices.push_back({p_nCmd, static_cast<int32_t>(p_nTold), p_bResult});
            return 0;
        }
        tell(p_nCmd, static_cast<int32_t>(p_nTold));
        auto it = m_mapVideoRefusals.find(p_nCmd);
        return it == m_mapVideoRefusals.end() ? 0 : it->second;
    };
    u32 nCmd = p_stRow.nCmd;
    switch (p_stRow.eHandler) {
    case Handler::None: return 0;
    case Handler::Plain: return ispSet(nCmd, {p_nValue});
    case Handler::User:
        // Switches, starts, resets and reverts carry flags; a plain host call and a pass's resend
        // do not. The dropped action gives 0, which applyRecords treats like a value that was
        // taken.
        if (p_stApply.nFlags != 0) {
            reached("a one-shot action dropped while busy");
            return 0;
        }
        return ispSet(nCmd, {p_nValue});
    case Handler::Hwdr:
    case Handler::ImageAdjust: {
        int nIsp = ispSet(nCmd, {p_nValue});
        // Reported apart from the result, because the result can be 0 in spite of the failure when
        // a rule is off, and the value must not count as taken then.
        p_bIspFailed = nIsp != 0;
        if (nIsp != 0 && m_stRules.bTellTaken)
            return m_stRules.bIspRefusalFails ? nIsp : 0;
        return notice(nCmd, p_nValue, true);
    }
    case Handler::Dis: {
        size_t nMark = p_stOut.notices.size();
        // The module's answer is ignored here and the notice is marked so that a refusal neither
        // fails the call nor is undone.
        notice(nCmd, p_nValue, false);
        return withdrawnIfRefused(ispSet(nCmd, {p_nValue}), nMark, p_stOut);
    }
    case Handler::Mirror: {
        size_t nMark = p_stOut.notices.size();
        // The ISP and the module get the combined value while the store keeps the plain one: with
        // key 2385 on, setting the mirror to 1 sends and tells 2 but stores 1.
        u32 nMirror = combinedMirror(p_nValue, stored(kBeaway));
        notice(kMirror, nMirror, false);
        return withdrawnIfRefused(ispSet(nCmd, {nMirror}), nMark, p_stOut);
    }
    case Handler::Beaway: {
        size_t nMark = p_stOut.notices.size();
        // In a host call the store still holds the old mode, so the new one has to come from
        // p_nValue. With mirror 1 stored, turning the mode on tells the module mirror 2, and only
        // the mode itself goes to the ISP.
        notice(kMirror, combinedMirror(stored(kMirror), p_nValue), false);
        notice(kBeaway, p_nValue, false);
        return withdrawnIfRefused(ispSet(nCmd, {p_nValue}), nMark, p_stOut);
    }
    case Handler::DnThr: {
        // The value being set is not in the store yet in a host call, so its word comes from
        // p_nValue and only the partner's word from the store.
        std::vector<u32> vecRecord = p_stRow.nKey == kDayToNight
                                         ? std::vector<u32>{p_nValue, stored(kNightToDay)}
                                         : std::vector<u32>{stored(kDayToNight), p_nValue};
        int nIsp = ispSet(nCmd, vecRecord);
        p_bIspFailed = nIsp != 0;
        if (nIsp == 0 && m_stRules.bPairs)
            noteCarried(p_stRow.nKey == kDayToNight ? kNightToDay : kDayToNight,
                        vecRecord[p_stRow.nKey == kDayToNight ? 1 : 0]);
        // A refusal during a revert does not end the revert, but p_bIspFailed still keeps the
        // value from counting as taken.
        return (p_stApply.nFlags & kReverting) != 0 ? 0 : nIsp;
    }
    case Handler::DnTime: {
        std::vector<u32> vecRecord(4);
        // For key 150, word 1 is the new value and words 0, 2 and 3 come from the store. Those
        // three are then checked by noteCarried.
        for (u32 i = 0; i < 4; ++i)
            vecRecord[i] = kFirstTime + i == p_stRow.nKey ? p_nValue : stored(kFirstTime + i);
        int nIsp = ispSet(nCmd, vecRecord);
        for (u32 i = 0; i < 4 && nIsp == 0 && m_stRules.bPairs; ++i)
            if (kFirstTime + i != p_stRow.nKey)
                noteCarried(kFirstTime + i, vecRecord[i]);
        return nIsp;
    }
    }
    return 0;
}

// Applies records in order and returns the notices still to be told, with 0 or minus the refused
// key: a refused 145 gives -145. A host call stops at the first refusal, keeping what earlier
// records did; with bGoOn the rest still goes out and the first refused key is the result.
ControllerModel::Outcome ControllerModel::applyRecords(const std::vector<KeyVal>& p_vecRecords,
                                                       const Apply& p_stApply)
{
    Outcome stOut;
    // Values are stored for user schemes only, so applying records never changes the default
    // scheme's row.
    bool bUserScheme = m_nCur >= 0 && static_cast<u32>(m_nCur) < m_stWorld.nSchemeSum;
    for (const KeyVal& stRecord : p_vecRecords) {
        u32 nKey = stRecord.key;
        u32 nValue = stRecord.value;
        int nPos = m_stWorld.position(nKey);
        if (p_stApply.bCache) {
            // A window key is compared with the store, as it is never sent; another key is
            // compared with what the ISP is known to have taken. An unknown value equals nothing,
            // so it is sent.
            bool bNewest = false;
            if (isWindowKey(nKey))
                bNewest = nPos >= 0 && m_nCur >= 0 &&
                          m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)] == nValue;
            else
                bNewest = nPos >= 0 && m_vecSent[static_cast<size_t>(nPos)] == nValue;
            if (bNewest) {
                if (bUserScheme &&
                    m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)] != nValue) {
                    // Happens when a value was first sent without caching: the ISP holds 7, the
                    // store still 5, and a cached 7 is skipped. It has to be stored all the same,
                    // or the next switch to the scheme would bring the 5 back.
                    reached("a skipped value that the scheme does not store");
                    if (m_stRules.bSkipStores)
                        m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)] = nValue;
                }
                continue;
            }
        }
        if (!isWindowKey(nKey)) {
            KeyRow stRow = rowOf(nKey);
            if (nPos < 0)
                reached("a key the schemes lack");
            // The values to go back to are noted before the handler runs, since m_vecSent is
            // cleared just below and the store changes at the end of the loop.
            Notice stUndo{0, 0, false};
            stUndo.bUndo = !p_stApply.bGoOn;
            stUndo.nPos = nPos;
            stUndo.bStored = p_stApply.bCache && bUserScheme && nPos >= 0;
            stUndo.nStoreBefore = stored(nKey);
            std::optional<u32> optSent = nPos >= 0 ? m_vecSent[static_cast<size_t>(nPos)] : std::nullopt;
            stUndo.nIspBefore = optSent ? *optSent : stUndo.nStoreBefore;
            // A record can be undone only in a host call, and only if an earlier value is known
            // from the ISP or the current scheme. This also means that bUndo implies a valid
            // position.
            stUndo.bUndo = stUndo.bUndo && (optSent.has_value() || (nPos >= 0 && m_nCur >= 0));
            // Unknown until the ISP takes the new value, so that after a failure a cached set of
            // the same key is sent and not skipped.
            if (nPos >= 0)
                m_vecSent[static_cast<size_t>(nPos)].reset();
            bool bIspFailed = false;
            size_t nMark = stOut.notices.size();
            int nResult = handle(stRow, nValue, p_stApply, stOut, bIspFailed);
            // Starts at the mark, so that the notices of earlier records keep their own values to
            // go back to.
            for (size_t n = nMark; n < stOut.notices.size(); ++n)
                if (stOut.notices[n].bResult) {
                    Notice& stNotice = stOut.notices[n];
                    stNotice.bUndo = stUndo.bUndo;
                    stNotice.nPos = stUndo.nPos;
                    stNotice.nIspBefore = stUndo.nIspBefore;
                    stNotice.bStored = stUndo.bStored;
                    stNotice.nStoreBefore = stUndo.nStoreBefore;
                }
            bool bTaken = nResult == 0 && !bIspFailed;
            if (bTaken && nPos >= 0)
                taken(static_cast<size_t>(nPos), nValue);
            // Refused, the value in force is owed: a switch's or a pass's,
            // or a host's stored all the same; never a one-shot action.
            bool bMayOwe = !bTaken && nPos >= 0 && stRow.eHandler != Handler::User;
            // A pass resends from the store, so only a value that is in the store may be owed. A
            // host's value that fails the call is not stored and therefore not owed.
            if (bMayOwe && (p_stApply.bGoOn || (nResult == 0 && p_stApply.bCache && bUserScheme)))
                m_vecOwed[static_cast<size_t>(nPos)] = true;
            if (nResult != 0) {
                reached(p_stApply.bGoOn ? "a key refused in a switch or a pass"
                                        : "a key refused in a host call");
                if (!p_stApply.bGoOn) {
                    stOut.nResult = -static_cast<int>(stRow.nKey);
                    return stOut;
                }
                // Later refusals do not replace the first. The refused value skips the store write
                // below.
                if (stOut.nResult == 0)
                    stOut.nResult = -static_cast<int>(stRow.nKey);
                continue;
            }
        }
        // Window keys come straight here; other keys only when their handler gave 0.
        if (p_stApply.bCache && bUserScheme && nPos >= 0)
            m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)] = nValue;
    }
    return stOut;
}

// Tells the notices in order and returns the command of the first refused one, or of the last with
// bFirstRefusal off; 0 when none was refused. A refused value is recorded as told too, since the
// module did hear it.
u32 ControllerModel::deliver(const std::vector<Notice>& p_vecNotices)
{
    u32 nRefused = 0;
    for (const Notice& stNotice : p_vecNotices) {
        tell(stNotice.nCmd, stNotice.nValue);
        auto it = m_mapVideoRefusals.find(stNotice.nCmd);
        if (it != m_mapVideoRefusals.end() && stNotice.bResult && (nRefused == 0 || !m_stRules.bFirstRefusal))
            nRefused = stNotice.nCmd;
    }
    return nRefused;
}

// Applies a host's records, tells the module, then undoes what it refused. A refusal by the ISP
// decides the result over one by the module, but earlier records of the same call that the module
// refused are undone even then.
int ControllerModel::hostApply(const std::vector<KeyVal>& p_vecRecords, const Apply& p_stApply)
{
    std::map<u32, int32_t> mapIspBefore = m_mapIsp;
    Outcome stOut = applyRecords(p_vecRecords, p_stApply);
    if (p_stApply.bAtOnce) {
        // Before 24.1: refused at once, the handler's failure ending the
        // call; undone to what the ISP held before the call.
        u32 nCmd = stOut.nResult != 0 ? rowOf(static_cast<u32>(-stOut.nResult)).nCmd : 0;
        // If the module does not refuse this command, the failure came from the ISP and there is
        // nothing to undo.
        if (nCmd == 0 || m_mapVideoRefusals.count(nCmd) == 0 || !m_stRules.bUndoRefused)
            return stOut.nResult;
        reached("a refusal of the video module undone");
        int nPos = m_stWorld.position(static_cast<u32>(-stOut.nResult));
        auto itBefore = mapIspBefore.find(nCmd);
        u32 nBefore = itBefore == mapIspBefore.end() ? 0 : static_cast<u32>(itBefore->second);
        // The store needs no undo on this path, because applyRecords returned before storing the
        // refused value.
        if (ispSet(nCmd, {nBefore}) == 0 && nPos >= 0)
            taken(static_cast<size_t>(nPos), nBefore);
        tell(nCmd, static_cast<int32_t>(nBefore));
        return stOut.nResult;
    }
    u32 nRefused = deliver(stOut.notices);
    // The number given back is minus the command the module refused, whereas a refusal by the ISP
    // gives minus the key.
    if (stOut.nResult == 0 && nRefused != 0)
        stOut.nResult = -static_cast<int>(nRefused);
    if (!m_stRules.bUndoRefused)
        return stOut.nResult;
    // What the module refused goes back to what was in force before its
    // record, the last record first: two refused records of one key go back
    // to what was in force before the first.
    for (auto it = stOut.notices.rbegin(); it != stOut.notices.rend(); ++it) {
        // With 5 in force and refused records 6 and 7, the second goes back to 6 and then the
        // first to 5. In the other order the key would end at 6.
        const Notice& stNotice = *it;
        if (!stNotice.bResult || !stNotice.bUndo || m_mapVideoRefusals.count(stNotice.nCmd) == 0)
            continue;
        reached("a refusal of the video module undone");
        size_t nPos = static_cast<size_t>(stNotice.nPos);
        if (stNotice.bStored && m_nCur >= 0)
            m_vecStore[static_cast<size_t>(m_nCur)][nPos] = stNotice.nStoreBefore;
        // Stays unknown if the ISP refuses to go back, so that a later cached set of the key is
        // sent.
        m_vecSent[nPos].reset();
        if (ispSet(stNotice.nCmd, {stNotice.nIspBefore}) == 0)
            taken(nPos, stNotice.nIspBefore);
        tell(stNotice.nCmd, static_cast<int32_t>(stNotice.nIspBefore));
    }
    return stOut.nResult;
}

void ControllerModel::switchTo(int p_nScheme, unsigned p_nFlags)
{
    reached(static_cast<u32>(p_nScheme) == m_stWorld.nSchemeSum ? "a switch to the default scheme"
                                                                : "a switch to a user scheme");
    // Set before the records go out, because the handlers look up partner values and the mirror
    // through the current scheme.
    m_nCur = p_nScheme;
    Apply stApply;
    stApply.bGoOn = true;
    // kSwitching is added in every case, so the flags are never 0 and one-shot actions are dropped
    // in a switch.
    stApply.nFlags = p_nFlags | kSwitching;
    std::vector<KeyVal> vecRecords;
    for (size_t i = 0; i < m_stWorld.keys.size(); ++i)
        vecRecords.push_back({m_stWorld.keys[i], m_vecStore[static_cast<size_t>(p_nScheme)][i]});
    Outcome stOut = applyRecords(vecRecords, stApply);
    // A switch reports no failure: keys the ISP refused are marked as owed and left to the passes.
    deliver(stOut.notices);
}

int ControllerModel::judge() const
{
    // Hour * 100 + minute: 50700 seconds are 14:05 and give 1405.
    unsigned long long nNow = static_cast<unsigned long long>(m_nTimeOfDay / 3600) * 100 +
                              static_cast<unsigned long long>(m_nTimeOfDay % 3600 / 60);
    for (u32 i = 0; i < m_stWorld.nSchemeSum; ++i) {
        // Read by position, so the world's first five keys must be the enable value, start hour,
        // start minute, end hour and end minute, in this order.
        const std::vector<u32>& vecWindow = m_vecStore[i];
        unsigned long long nStart = vecWindow[1] * 100ULL + vecWindow[2];
        unsigned long long nEnd = vecWindow[3] * 100ULL + vecWindow[4];
        // The end is exclusive: a window from 800 to 1700 holds at 16:59 but not at 17:00. A
        // window whose start is after its end never holds. Where windows overlap, the lowest
        // scheme number wins.
        if (vecWindow[0] != 0 && nStart <= nNow && nNow < nEnd)
            return static_cast<int>(i);
    }
    return static_cast<int>(m_stWorld.nSchemeSum);
}

void ControllerModel::pass(bool p_bClockMoves)
{
    // Wraps at midnight: 86390 with a step of 20 gives 10.
    if (p_bClockMoves)
        m_nTimeOfDay = (m_nTimeOfDay + m_nStepSeconds) % 86400;
    // In manual mode a pass does nothing.
    if (m_nMode == 0)
        return;
    int nScheme = judge();
    // A switch sends the whole scheme, so there is nothing left to resend in the same pass.
    if (nScheme != m_nCur) {
        switchTo(nScheme, 0);
        return;
    }
    if (!m_stRules.bPassesResend || m_nCur < 0)
        return;
    std::vector<KeyVal> vecResend;
    reached("a pass that does not switch");
    for (size_t i = 0; i < m_stWorld.keys.size(); ++i) {
        u32 nKey = m_stWorld.keys[i];
        Handler eHandler = rowOf(nKey).eHandler;
        // Before the mend: every key the ISP's state is not known of.
        bool bResend = m_stRules.bOneShotStays ? m_vecOwed[i] : !m_vecSent[i];
        if (bResend && eHandler != Handler::None)
            vecResend.push_back({nKey, m_vecStore[static_cast<size_t>(m_nCur)][i]});
    }
    if (!vecResend.empty())
        reached("a pass that resends refused keys");
    // No flags here, so a one-shot action in this list would really reach the ISP. That is why
    // applyRecords never marks one as owed.
    Apply stApply;
    stApply.bGoOn = true;
    Outcome stOut = applyRecords(vecResend, stApply);
    deliver(stOut.notices);
}

void ControllerModel::removeSchemes()
{
    // Only a read-only flash keeps its files; under another fault removing still works although
    // writing fails. The version file is not touched.
    if (m_eFlash == FlashFault::ReadOnly)
        return;
    for (u32 i = 0; i < m_stWorld.nSchemeSum; ++i)
        m_vecFiles[i].reset();
}

bool ControllerModel::writeFile(int p_nScheme, const std::vector<u32>& p_vecValues)
{
    // Any flash fault fails the write and leaves the old file as it was.
    if (m_eFlash != FlashFault::None)
        return false;
    std::vector<KeyVal> vecRecords;
    for (size_t i = 0; i < m_stWorld.keys.size(); ++i)
        vecRecords.push_back({m_stWorld.keys[i], p_vecValues[i]});
    m_vecFiles[static_cast<size_t>(p_nScheme)] = bytesOf(vecRecords);
    return true;
}

bool ControllerModel::writeVersion()
{
    if (m_eFlash != FlashFault::None)
        return false;
    u32 nVersion = kVersion;
    m_vecFiles[m_stWorld.nSchemeSum] =
        std::string(reinterpret_cast<const char*>(&nVersion), sizeof(nVersion));
    return true;
}

bool ControllerModel::versionValid() const
{
    const std::optional<std::string>& optVersion = m_vecFiles[m_stWorld.nSchemeSum];
    // A file too short for the number is invalid; in a longer one only the first bytes count.
    if (!optVersion || optVersion->size() < sizeof(u32))
        return false;
    u32 nVersion = 0;
    memcpy(&nVersion, optVersion->data(), sizeof(nVersion));
    return nVersion == kVersion;
}

// Gives nothing when the file is missing or a key is out of its place. A short file is accepted,
// even an empty one, so a caller that needs every key must check the size; records beyond the
// scheme's length are cut off.
std::optional<std::vector<KeyVal>> ControllerModel::readable(int p_nScheme) const
{
    const std::optional<std::string>& optBytes = m_vecFiles[static_cast<size_t>(p_nScheme)];
    if (!optBytes)
        return std::nullopt;
    std::vector<KeyVal> vecRecords = recordsOf(*optBytes);
    if (vecRecords.size() > m_stWorld.keys.size())
        vecRecords.resize(m_stWorld.keys.size());
    for (size_t i = 0; i < vecRecords.size(); ++i)
        if (vecRecords[i].key != m_stWorld.keys[i])
            return std::nullopt;
    return vecRecords;
}

// Loads the schemes from the files, first writing the ones that are missing. Inside a reset it
// leaves no scheme current and does not touch the ISP, so the caller must switch; otherwise it
// ends with the switch the clock asks for.
void ControllerModel::init(bool p_bInReset)
{
    u32 nSchemes = m_stWorld.nSchemeSum;
    std::vector<u32>& vecDefault = m_vecStore[nSchemes];
    vecDefault = m_stWorld.factory;
    // A reset keeps what is known of the ISP, which has not lost its values; a start knows nothing
    // of it.
    if (!p_bInReset) {
        m_vecSent.assign(m_stWorld.keys.size(), std::nullopt);
        m_vecOwed.assign(m_stWorld.keys.size(), false);
    }
    // A reset has removed the files itself just before, so with bResetOnce they are not removed
    // again and no warning is counted.
    if (!versionValid() && !(p_bInReset && m_stRules.bResetOnce)) {
        reached(p_bInReset ? "a reset's start without the version file"
                           : "a start without a valid version file");
        ++m_nWarnings;
        removeSchemes();
    }
    int nEnable = m_stWorld.position(kSchemeEnable);
    for (u32 i = 0; i < nSchemes; ++i) {
        if (!m_vecFiles[i]) {
            if (i == 0 && nEnable >= 0) {
                // Enabled only while the file is written, then put back: vecDefault is the default
                // scheme's own row and must not stay enabled.
                vecDefault[static_cast<size_t>(nEnable)] = 1;
                writeFile(0, vecDefault);
                vecDefault[static_cast<size_t>(nEnable)] = 0;
            } else {
                writeFile(static_cast<int>(i), vecDefault);
            }
        }
        // Defaults go in first, so keys that a short, foreign or unwritable file does not give
        // still have a value. If scheme 0 cannot be written it stays disabled, because the 1 was
        // meant for the file only.
        m_vecStore[i] = vecDefault;
        std::optional<std::vector<KeyVal>> optRecords = readable(static_cast<int>(i));
        if (!optRecords)
            reached(m_vecFiles[i] ? "a start that finds a foreign scheme file"
                                  : "a start that cannot write a scheme file");
        else if (optRecords->size() < m_stWorld.keys.size())
            reached("a start that finds a short scheme file");
        for (size_t k = 0; optRecords && k < optRecords->size(); ++k)
            m_vecStore[i][k] = (*optRecords)[k].value;
    }
    writeVersion();
    // Missing or foreign counts as unusable; a short file does not.
    m_bScheme0Unusable = nSchemes > 0 && !readable(0);
    if (m_bScheme0Unusable)
        reached("a start without a usable scheme 0");
    m_nCur = -1;
    m_nMode = 1;
    if (!p_bInReset)
        switchTo(judge(), kIniting);
}

// Saves the current user scheme. The default scheme has no file, so with it current nothing is
// written and the answer is "0", unless bNoScheme0Flush is on and scheme 0 had no usable file.
std::string ControllerModel::flush()
{
    u32 nSchemes = m_stWorld.nSchemeSum;
    if (m_nCur < 0 || static_cast<u32>(m_nCur) >= nSchemes)
        return m_stRules.bNoScheme0Flush && m_bScheme0Unusable && m_nCur >= 0 ? "-1" : "0";
    const std::vector<u32>& vecScheme = m_vecStore[static_cast<size_t>(m_nCur)];
    unsigned long long nStart = vecScheme[1] * 100ULL + vecScheme[2];
    unsigned long long nEnd = vecScheme[3] * 100ULL + vecScheme[4];
    // Checked even when the scheme is disabled. 0 to 2400 is accepted; 23:00 to 1:00 gives 2300
    // and 100 and is refused, as a window cannot cross midnight.
    if (nStart > kLatestTime || nEnd > kLatestTime || nStart >= nEnd)
        reached("a flush of a window it refuses");
    if (nStart > kLatestTime)
        return "505";
    if (nEnd > kLatestTime)
        return "506";
    if (nStart >= nEnd)
        return "507";
    // The version file first: a start throws away schemes it does not vouch for.
    if (m_stRules.bFlushVersion && !versionValid() && !writeVersion()) {
        reached("a flush on a faulty flash");
        return "-1";
    }
    if (!writeFile(m_nCur, vecScheme)) {
        reached("a flush on a faulty flash");
        return "-1";
    }
    reached("a flush that saves");
    if (m_nCur == 0 && m_stRules.bScheme0Saved)
        m_bScheme0Unusable = false;
    return "0";
}

// Applies the current scheme's file like a host call, with one-shot actions dropped. The file must
// be whole here, although a start accepts a short one. With the default scheme current there is
// nothing to go back to, which counts as success.
std::string ControllerModel::revert()
{
    if (m_nCur < 0 || static_cast<u32>(m_nCur) >= m_stWorld.nSchemeSum)
        return "true";
    std::optional<std::vector<KeyVal>> optRecords = readable(m_nCur);
    if (!optRecords || optRecords->size() != m_stWorld.keys.size()) {
        reached("a revert without a whole file");
        return "false";
    }
    reached("a revert");
    Apply stApply;
    stApply.nFlags = kReverting;
    return boolText(hostApply(*optRecords, stApply) == 0);
}

// Sends the factory values to the ISP, removes the files, lets init write them anew, checks them
// and makes scheme 0 current. The result speaks of the flash only: a key the ISP refuses does not
// make it false.
std::string ControllerModel::reset()
{
    // Before 24.2 a reset stopped the sensor thread first, and the stop let
    // the pass in progress end: the one that was waiting judged the clock as
    // it stood.
    if (!m_stRules.bResetKeepsThread)
        pass(false);
    u32 nSchemes = m_stWorld.nSchemeSum;
    switchTo(static_cast<int>(nSchemes), kResetting);
    bool bReset = true;
    // A version file that is already gone is no failure.
    if (m_vecFiles[nSchemes]) {
        if (m_eFlash == FlashFault::ReadOnly)
            bReset = false;
        else
            m_vecFiles[nSchemes].reset();
    }
    removeSchemes();
    init(true);
    // The factory set on the flash: every scheme the factory values, scheme 0 enabled.
    bReset = bReset && versionValid();
    int nEnable = m_stWorld.position(kSchemeEnable);
    for (u32 i = 0; i < nSchemes && bReset; ++i) {
        std::vector<u32> vecExpected = m_stWorld.factory;
        if (nEnable >= 0)
            vecExpected[static_cast<size_t>(nEnable)] = i == 0 ? 1 : 0;
        std::vector<KeyVal> vecRecords;
        for (size_t k = 0; k < m_stWorld.keys.size(); ++k)
            vecRecords.push_back({m_stWorld.keys[k], vecExpected[k]});
        // Compares the file itself and not the store, which would show factory values even if
        // nothing could be written. The loop ends at the first scheme that differs.
        bReset = m_vecFiles[i] && *m_vecFiles[i] == bytesOf(vecRecords);
    }
    reached(bReset ? "a factory reset" : "a factory reset that fails");
    // Scheme 0 is current; it is switched to, so that the ISP holds what
    // the store says even when the flash kept the old schemes or the ISP
    // refused a factory value on the way.
    if (nSchemes > 0 && m_stRules.bResetAppliesScheme0)
        switchTo(0, kResetting);
    else
        m_nCur = nSchemes > 0 ? 0 : -1;
    return boolText(bReset);
}

// Returns the current scheme as "(key,value)" items, the form scanItems reads. Reading can change
// the store: a value that is not among its range's items is replaced by the range's default first,
// without a call to the ISP.
std::string ControllerModel::getAll()
{
    if (m_nCur < 0)
        return "false";
    std::vector<u32>& vecScheme = m_vecStore[static_cast<size_t>(m_nCur)];
    for (const DynamicRange& stRange : m_stWorld.dynamic) {
        int nPos = m_stWorld.position(stRange.nCmd);
        if (nPos < 0)
            continue;
        int32_t nValue = static_cast<int32_t>(vecScheme[static_cast<size_t>(nPos)]);
        if (std::find(stRange.items.begin(), stRange.items.end(), nValue) == stRange.items.end()) {
            reached("a stored value the ISP corrects");
            vecScheme[static_cast<size_t>(nPos)] = static_cast<u32>(stRange.nDefault);
        }
    }
    std::string strText;
    for (size_t i = 0; i < m_stWorld.keys.size(); ++i)
        strText += "(" + std::to_string(static_cast<int32_t>(m_stWorld.keys[i])) + "," +
                   std::to_string(static_cast<int32_t>(vecScheme[i])) + ")";
    return strText;
}

// A list with more readable items than a scheme has keys is refused before any of it is applied. A
// text without a readable item applies nothing and gives "0".
std::string ControllerModel::setText(const std::string& p_strText, bool p_bCache)
{
    u32 nCount = 0;
    std::vector<KeyVal> vecItems = scanItems(p_strText, nCount);
    if (nCount > m_stWorld.keys.size()) {
        reached("a value list longer than a scheme");
        return "-1";
    }
    Apply stApply;
    stApply.bCache = p_bCache;
    return std::to_string(hostApply(vecItems, stApply));
}

// The ISP's values, its faults, the module's refusals and what it was told are lost; the files,
// the flash fault and the clock remain. They are cleared before init, whose switch sends and tells
// everything afresh. Changes that were not flushed are gone.
void ControllerModel::powerCut()
{
    m_mapIsp = m_stWorld.ispPowerOn;
    m_queIspOnce.clear();
    m_mapIspAlways.clear();
    m_mapVideoRefusals.clear();
    m_mapTold.clear();
    init(false);
}

void ControllerModel::tamper(const Step& p_stStep)
{
    // A negative nA means the version file, which is either removed or given a number other than
    // kVersion.
    size_t nIndex = p_stStep.nA < 0 ? m_stWorld.nSchemeSum : static_cast<size_t>(p_stStep.nA);
    std::optional<std::string>& optBytes = m_vecFiles[nIndex];
    Tamper eTamper = static_cast<Tamper>(p_stStep.nB);
    if (eTamper == Tamper::Remove) {
        optBytes.reset();
        return;
    }
    if (!optBytes)
        return;
    if (p_stStep.nA < 0) {
        u32 nOther = 7;
        optBytes = std::string(reinterpret_cast<const char*>(&nOther), sizeof(nOther));
        return;
    }
    std::vector<KeyVal> vecRecords = recordsOf(*optBytes);
    // Reversing keeps the length but puts the keys out of place, so readable rejects the file. The
    // other branch can only shorten a file.
    if (eTamper == Tamper::Foreign)
        std::reverse(vecRecords.begin(), vecRecords.end());
    else if (static_cast<size_t>(p_stStep.nC) < vecRecords.size())
        vecRecords.resize(static_cast<size_t>(p_stStep.nC));
    optBytes = bytesOf(vecRecords);
}

// Carries out one step. The result and the warning count cover this step alone; steps that only
// set a fault, the clock or a file, and passes, leave the result empty.
void ControllerModel::apply(const Step& p_stStep)
{
    m_nWarnings = 0;
    m_strResult.clear();
    Apply stHost;
    stHost.bCache = p_stStep.bCache;
    switch (p_stStep.eKind) {
    case Step::Set:
    case Step::SetArray:
        // Only the array call tells the module at once, and only with bModuleSeesIsp off.
        stHost.bAtOnce = p_stStep.eKind == Step::SetArray && !m_stRules.bModuleSeesIsp;
        m_strResult = std::to_string(hostApply(p_stStep.records, stHost));
        break;
    case Step::SetText: m_strResult = setText(p_stStep.strText, p_stStep.bCache); break;
    case Step::Get: {
        u32 nKey = p_stStep.records[0].key;
        int nPos = m_stWorld.position(nKey);
        if (m_nCur >= 0 && nPos >= 0) {
            m_strResult = std::to_string(
                static_cast<int32_t>(m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)]));
        } else {
            // Without a current scheme, or for a key the schemes lack, the ISP is asked with the
            // key as the command; a command it has no value for reads as 0.
            auto it = m_mapIsp.find(nKey);
            m_strResult = std::to_string(it == m_mapIsp.end() ? 0 : it->second);
        }
        break;
    }
    case Step::All: m_strResult = getAll(); break;
    case Step::Restore: {
        u32 nKey = p_stStep.records[0].key;
        int nPos = m_stWorld.position(nKey);
        if (m_nCur < 0 || nPos < 0) {
            m_strResult = "-1";
            break;
        }
        // With caching on, a value the ISP is known to hold would be skipped, and the call is
        // meant to send it again.
        stHost.bCache = false;
        m_strResult = std::to_string(
            hostApply({{nKey, m_vecStore[static_cast<size_t>(m_nCur)][static_cast<size_t>(nPos)]}}, stHost));
        break;
    }
    case Step::Scheme:
        // nSchemeSum itself is allowed and selects the default scheme. Unless the mode is 0, the
        // next pass may switch away again.
        if (p_stStep.nA < 0 || static_cast<u32>(p_stStep.nA) > m_stWorld.nSchemeSum) {
            reached("a scheme outside the table");
            m_strResult = "false";
            break;
        }
        switchTo(p_stStep.nA, 0);
        m_strResult = "true";
        break;
    case Step::Mode:
        m_nMode = p_stStep.nA;
        m_strResult = "true";
        break;
    case Step::Flush: m_strResult = flush(); break;
    case Step::Revert: m_strResult = revert(); break;
    case Step::Reset: m_strResult = reset(); break;
    case Step::Clock:
        // Given in minutes. The step becomes 0, so later passes see the clock stand still at this
        // time.
        m_nTimeOfDay = p_stStep.nA * 60LL;
        m_nStepSeconds = 0;
        break;
    case Step::Pass:
        for (int i = 0; i < p_stStep.nA; ++i)
            pass(true);
        break;
    case Step::IspFail:
        // A nonzero nC makes the fault answer a single call. A lasting fault already set for the
        // command is kept, as emplace does not overwrite it.
        if (p_stStep.nC != 0)
            m_queIspOnce.emplace_back(static_cast<u32>(p_stStep.nA), p_stStep.nB);
        else
            m_mapIspAlways.emplace(static_cast<u32>(p_stStep.nA), p_stStep.nB);
        break;
    case Step::IspHeal:
        m_queIspOnce.clear();
        m_mapIspAlways.clear();
        break;
    case Step::VideoRefuse: m_mapVideoRefusals[static_cast<u32>(p_stStep.nA)] = p_stStep.nB; break;
    case Step::VideoAccept: m_mapVideoRefusals.clear(); break;
    case Step::Flash: m_eFlash = static_cast<FlashFault>(p_stStep.nA); break;
    case Step::File: tamper(p_stStep); break;
    case Step::PowerCut:
        reached("a power cut");
        powerCut();
        break;
    }
}

Observation ControllerModel::observe() const
{
    Observation stSeen;
    stSeen.strResult = m_strResult;
    stSeen.nScheme = m_nCur;
    stSeen.nMode = m_nMode;
    stSeen.stores = m_vecStore;
    // Only the compared commands are reported, and one the ISP has no value for shows as 0, the
    // same as a 0 it was given.
    for (u32 nCmd : m_stWorld.comparedCommands()) {
        auto it = m_mapIsp.find(nCmd);
        stSeen.isp[nCmd] = it == m_mapIsp.end() ? 0 : it->second;
    }
    stSeen.told = m_mapTold;
    stSeen.files = m_vecFiles;
    stSeen.nWarnings = m_nWarnings;
    return stSeen;
}

}  // namespace model
