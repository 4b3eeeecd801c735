/*
 * Finds the words for a UI name in two steps. uiLabel looks for the whole name in kLabels first,
 * and an exact match ends the search. Any other IDS_ name is cut at its underscores and rebuilt
 * word by word, with keptAsCapitals deciding which words escape lower case. The tables are
 * constant and nothing is kept between calls, so the result depends on the name alone.
 */
#include "UiLabels.h"

#include <cctype>
#include <algorithm>

namespace vtsim {

namespace {

// Abbreviations people read as letters.
const char* const kAbbreviations[] = {"AE", "BLC", "DC", "DN", "FPS", "HLC", "IR", "NR", "PTZ", "WB", "WDR"};

// The names the plain reading gets wrong, and what they read as.
const struct {
    const char* pszIds;
    const char* pszLabel;
} kLabels[] = {
    {"IDS_TAB_DAY_NIGHT", "Day/night"},
    {"IDS_DN_MODE", "Day/night mode"},
    {"IDS_DN_DAY", "Day"},
    {"IDS_DN_NIGHT", "Night"},
    {"IDS_DN_TIMING", "By time"},
    {"IDS_DN_DELAY", "Day/night delay"},
    {"IDS_DAY_TO_NIGHT_THR", "Day to night threshold"},
    {"IDS_NIGHT_TO_DAY_THR", "Night to day threshold"},
    {"IDS_SCHEME_START_MIN", "Scheme start minute"},
    {"IDS_SCHEME_END_MIN", "Scheme end minute"},
    {"IDS_NIGHT_START_MIN", "Night start minute"},
    {"IDS_DAY_START_MIN", "Day start minute"},
    {"IDS_EXPOSE_MODE", "Exposure mode"},
    {"IDS_FIX_SHUTTER", "Fixed shutter"},
    {"IDS_FIX_GAIN", "Fixed gain"},
    {"IDS_R_GAIN", "Red gain"},
    {"IDS_B_GAIN", "Blue gain"},
    {"IDS_OFFSET_H", "Horizontal offset"},
    {"IDS_OFFSET_V", "Vertical offset"},
    {"IDS_OFFSET_H_MIN", "Horizontal offset minimum"},
    {"IDS_OFFSET_H_MAX", "Horizontal offset maximum"},
    {"IDS_OFFSET_V_MIN", "Vertical offset minimum"},
    {"IDS_OFFSET_V_MAX", "Vertical offset maximum"},
    {"IDS_WDR_2_FRAME", "2-frame WDR"},
    {"IDS_WDR_3_FRAME", "3-frame WDR"},
    {"IDS_ANTI_SHAKE", "Anti-shake"},
    {"IDS_ANTI_SHAKE_LEVEL", "Anti-shake level"},
    {"IDS_FOCUS_SEMI_AUTO", "Semi-automatic"},
};

// The match is exact and case-sensitive, so "WDR" stays but "Wdr" does not. A digit anywhere keeps
// the whole word, as in "3D".
bool keptAsCapitals(const std::string& p_strWord)
{
    if (p_strWord.size() == 1)
        return true;
    for (const char* pszAbbreviation : kAbbreviations)
        if (p_strWord == pszAbbreviation)
            return true;
    for (char c : p_strWord)
        if (isdigit(static_cast<unsigned char>(c)))
            return true;
    return false;
}

}  // namespace

std::string uiLabel(const std::string& p_strIds)
{
    for (const auto& stLabel : kLabels)
        if (p_strIds == stLabel.pszIds)
            return stLabel.pszLabel;
    // rfind with position 0 looks at the start alone, so this is a prefix test.
    if (p_strIds.rfind("IDS_", 0) != 0)
        return p_strIds;
    std::string strName = p_strIds.substr(4);
    // The size test leaves a bare "TAB_" in place, so "IDS_TAB_" reads "Tab" and not nothing.
    if (strName.rfind("TAB_", 0) == 0 && strName.size() > 4)
        strName = strName.substr(4);
    std::string strLabel;
    size_t nStart = 0;
    // nStart ends one past the size, which stops the loop. After a trailing underscore it equals
    // the size and yields an empty word, skipped below.
    while (nStart <= strName.size()) {
        size_t nEnd = std::min(strName.find('_', nStart), strName.size());
        std::string strWord = strName.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (strWord.empty())
            continue;
        bool bFirst = strLabel.empty();
        // The first word keeps its first letter as the name has it: "IDS_WDR_LEVEL" gives "WDR
        // level", "IDS_LEVEL_WDR" gives "Level WDR".
        if (!keptAsCapitals(strWord))
            for (size_t i = bFirst ? 1 : 0; i < strWord.size(); ++i)
                strWord[i] = static_cast<char>(tolower(static_cast<unsigned char>(strWord[i])));
        strLabel += (bFirst ? "" : " ") + strWord;
    }
    // A name with no words in it, such as "IDS_", is shown as it stands.
    return strLabel.empty() ? p_strIds : strLabel;
}

}  // namespace vtsim
