#pragma once
// mergeStyle as initSysConf calls it, on texts in and out: for the tests,
// benchmarks and fuzzers of the merge and of what reads the merged style.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SensorStyle.h"
#include "sensor.h"

namespace vt {

struct MergedStyle {
    int nResult = -1;  // what mergeStyle returned
    bool bText = false;  // it left a text in the style's place
    std::string strText;  // that text
};

// The detail text is cut to the module's field, the style handed over as a
// heap text, the diversity text (up to its first NUL) in a buffer of its
// own, as initSysConf hands over what it loaded.
inline MergedStyle mergeStyleText(const std::string& p_strDetail, const std::string& p_strStyle,
                                  const std::string& p_strDiversity)
{
    ModuleConfig stModule{};
    strncpy(stModule.detail, p_strDetail.c_str(), sizeof(stModule.detail) - 1);
    char* szStyle = strdup(p_strStyle.c_str());
    const char* szDiversity = p_strDiversity.c_str();
    std::vector<char> vecDiversity(szDiversity, szDiversity + strlen(szDiversity) + 1);
    MergedStyle stMerged;
    stMerged.nResult = mergeStyle(&stModule, &szStyle, vecDiversity.data());
    stMerged.bText = szStyle != nullptr;
    stMerged.strText = szStyle != nullptr ? szStyle : "";
    free(szStyle);
    return stMerged;
}

}  // namespace vt
