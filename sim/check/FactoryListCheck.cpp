/*
 * Checks what the factory list needs of a style: no more parameters than it can hold, and the
 * scheme's time window in the first five, in a fixed order. checkSchemeWindow judges the window,
 * both for a style's factory values and for the records of a saved scheme, and windowFault puts
 * its result code into words for both.
 */
#include "FactoryListCheck.h"

#include <cstdio>

#include "ControllerRules.h"
#include "ISensorController.h"
#include "KeyCatalog.h"
#include "LocatedXml.h"
#include "SensorDnaStyle.h"
#include "SensorKeys.h"
#include "StyleParams.h"

namespace vtsim {

namespace {

// The order is part of the rule: parameter i must have key i, and windowFault and the error places
// below rely on the hours being at 1 and 3 and the minutes at 2 and 4.
const u32 kWindowKeys[] = {KEY_SCHEME_ENABLE, KEY_SCHEME_START_HOUR, KEY_SCHEME_START_MIN,
                           KEY_SCHEME_END_HOUR, KEY_SCHEME_END_MIN};
constexpr size_t kWindowEntries = sizeof(kWindowKeys) / sizeof(kWindowKeys[0]);

// Pads to two digits but does not limit the values, so 7 and 5 give "07:05" and an hour out of
// range is shown as it stands.
std::string clockText(u32 p_nHour, u32 p_nMinute)
{
    char szText[32];
    snprintf(szText, sizeof(szText), "%02u:%02u", p_nHour, p_nMinute);
    return szText;
}

// Why flush refuses the window: its result code and the window's own words.
std::string windowFault(int p_nCode, const KeyVal* p_pWindow, const std::string& p_strWhat)
{
    // Reads entries 1 to 4, so p_pWindow must hold a full window in the order of kWindowKeys.
    std::string strStart = clockText(p_pWindow[1].value, p_pWindow[2].value);
    std::string strEnd = clockText(p_pWindow[3].value, p_pWindow[4].value);
    std::string strRefused = ": flush refuses it (" + std::to_string(p_nCode) + ")";
    if (p_nCode == SNS_WINDOW_START_LATE)
        return p_strWhat + " starts at " + strStart + ", after 24:00" + strRefused;
    if (p_nCode == SNS_WINDOW_END_LATE)
        return p_strWhat + " ends at " + strEnd + ", after 24:00" + strRefused;
    // Reached by each code other than the two above, so a new result code would need its own
    // wording before this line.
    return p_strWhat + " starts at " + strStart + ", not before its end " + strEnd + strRefused;
}

}  // namespace

// Too many parameters are reported and the check goes on, as the window at the front is not
// affected. Too few, or a wrong key among the first five, end it, because there is no window left
// to judge.
void checkFactoryList(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    std::vector<TiXmlElement*> vecParams = styleParameters(p_pRoot);
    if (vecParams.size() > SNS_FCT_KEYVAL_MAX) {
        // Indexes count from 0, so the entry at the limit is the first one beyond it.
        const TiXmlElement* pFirstDropped = vecParams[SNS_FCT_KEYVAL_MAX];
        p_objReport.error(whereOf(pFirstDropped, "id"),
                          "the style holds " + std::to_string(vecParams.size()) + " parameters, " +
                              std::to_string(vecParams.size() - SNS_FCT_KEYVAL_MAX) + " more than the " +
                              std::to_string(SNS_FCT_KEYVAL_MAX) + " of the factory list: the camera drops " +
                              p_objKeys.label(static_cast<u32>(libraryNumber(pFirstDropped, "id"))) +
                              " and those after it");
    }
    if (vecParams.size() < kWindowEntries) {
        p_objReport.error(whereOf(p_pRoot),
                          "the style holds " + std::to_string(vecParams.size()) +
                              " parameters; every scheme keeps its time window in its first " +
                              std::to_string(kWindowEntries));
        return;
    }
    KeyVal stWindow[kWindowEntries];
    for (size_t i = 0; i < kWindowEntries; ++i) {
        u32 nKey = static_cast<u32>(libraryNumber(vecParams[i], "id"));
        // Only the first wrong key is reported. The message counts from 1, so index 0 is called
        // parameter 1.
        if (nKey != kWindowKeys[i]) {
            std::string strKeys;
            // byKey is followed without a test, so the catalog must know all five window keys.
            for (u32 nWindowKey : kWindowKeys)
                strKeys += (strKeys.empty() ? "" : ", ") + p_objKeys.byKey(nWindowKey)->strName;
            p_objReport.error(whereOf(vecParams[i], "id"),
                              "parameter " + std::to_string(i + 1) + " of the style is " +
                                  p_objKeys.label(nKey) +
                                  "; every scheme keeps its time window in its first five: " + strKeys);
            return;
        }
        stWindow[i] = {nKey, static_cast<u32>(libraryNumber(vecParams[i], "value"))};
    }
    int nCode = checkSchemeWindow(stWindow);
    // A late end is placed at the end hour, entry 3, and the other faults at the start hour, entry
    // 1, even if the minutes are what is wrong.
    if (nCode != 0)
        p_objReport.error(whereOf(vecParams[nCode == SNS_WINDOW_END_LATE ? 3 : 1], "value"),
                          windowFault(nCode, stWindow, "the factory window"));
}

void checkSavedWindow(const std::string& p_strFile, int p_nScheme, const std::vector<KeyVal>& p_vecRecords,
                      CheckReport& p_objReport)
{
    // Without five records there is no whole window, and checkSchemeWindow gets only a pointer,
    // not a length. Such a file is passed over without a finding here.
    if (p_vecRecords.size() < kWindowEntries)
        return;
    int nCode = checkSchemeWindow(p_vecRecords.data());
    // Only the file is named, so line and column stay 0, which stands for unknown.
    if (nCode != 0)
        p_objReport.error({p_strFile}, windowFault(nCode, p_vecRecords.data(),
                                                   "the window of scheme " + std::to_string(p_nScheme)));
}

}  // namespace vtsim
