#include "UiLabels.h"

#include <cctype>
#include <sstream>

namespace vtsim {

namespace {

// The ids the plain reading gets wrong: abbreviations it cannot expand,
// single letters it would lower.
const struct {
    const char* pszIds;
    const char* pszLabel;
} kLabels[] = {
    {"IDS_TAB_DAY_NIGHT", "Day/night"},
    {"IDS_DN_MODE", "Day/night mode"},
    {"IDS_DN_DAY", "Day"},
    {"IDS_DN_NIGHT", "Night"},
    {"IDS_DN_TIMING", "Timed"},
    {"IDS_DN_DELAY", "Day/night delay"},
    {"IDS_DAY_TO_NIGHT_THR", "Day to night threshold"},
    {"IDS_NIGHT_TO_DAY_THR", "Night to day threshold"},
    {"IDS_DAY_START_MIN", "Day start minute"},
    {"IDS_NIGHT_START_MIN", "Night start minute"},
    {"IDS_SCHEME_START_MIN", "Scheme start minute"},
    {"IDS_SCHEME_END_MIN", "Scheme end minute"},
    {"IDS_IRIS_P", "Iris P"},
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
};

const char* const kAcronyms[] = {"NR", "WDR", "HLC", "BLC", "IR", "DN", "WB", "PTZ", "AE", "DC", "FPS"};

bool isAcronym(const std::string& p_strWord)
{
    for (const char* pszAcronym : kAcronyms)
        if (p_strWord == pszAcronym)
            return true;
    return false;
}

}  // namespace

std::string uiLabel(const std::string& p_strIds)
{
    for (const auto& entry : kLabels)
        if (p_strIds == entry.pszIds)
            return entry.pszLabel;
    if (p_strIds.rfind("IDS_", 0) != 0)
        return p_strIds;
    std::string strRest = p_strIds.substr(4);
    if (strRest.rfind("TAB_", 0) == 0 && strRest.size() > 4)
        strRest = strRest.substr(4);
    std::string strLabel;
    std::istringstream objWords(strRest);
    std::string strWord;
    while (std::getline(objWords, strWord, '_')) {
        if (strWord.empty())
            continue;
        bool bKept = isAcronym(strWord) || strWord.find_first_of("0123456789") != std::string::npos;
        for (size_t i = 0; !bKept && i < strWord.size(); ++i)
            strWord[i] = static_cast<char>(tolower(static_cast<unsigned char>(strWord[i])));
        if (strLabel.empty() && !bKept)
            strWord[0] = static_cast<char>(toupper(static_cast<unsigned char>(strWord[0])));
        strLabel += (strLabel.empty() ? "" : " ") + strWord;
    }
    return strLabel.empty() ? p_strIds : strLabel;
}

}  // namespace vtsim
