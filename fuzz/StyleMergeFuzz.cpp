// The style merge: style text, diversity text and the module's detail text.
// Whatever the inputs, the merge hands on a text that getDnaStyle takes (or
// none), leaves that text in the merge file, and the adaptation of that
// text is one getFctData reads back.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "FuzzSupport.h"
#include "IspSim.h"
#include "SensorDnaStyle.h"
#include "SensorDnaStyleInternal.h"
#include "SensorStyle.h"
#include "SensorXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 3);
    ModuleConfig stConfig{};
    strncpy(stConfig.detail, vecParts[2].c_str(), sizeof(stConfig.detail) - 1);
    char* szStyle = strdup(vecParts[0].c_str());
    std::vector<char> vecDiversity(vecParts[1].c_str(),
                                   vecParts[1].c_str() + strlen(vecParts[1].c_str()) + 1);
    mergeStyle(&stConfig, &szStyle, vecDiversity.data());
    if (szStyle == nullptr)
        vtfuzz::fail("the merge left no style text");
    const std::string strMerged = szStyle;
    free(szStyle);

    if (!xmlTextFits(strMerged.c_str(), TIXML_ENCODING_UTF8))
        vtfuzz::fail("the merge handed on a text getDnaStyle refuses");
    if (vt::readFile(SNS_MERGE_STYLE_FILE) != strMerged)
        vtfuzz::fail("the merge file holds another text");
    isp_sim::loadDefaultProfile();
    std::string strAdapted;
    getDnaStyle(strMerged.c_str(), strAdapted);
    if (!xmlTextFits(strAdapted.c_str(), TIXML_ENCODING_UTF8, adaptedStyleLimits()))
        vtfuzz::fail("the adaptation of a merged style is beyond what getFctData reads back");
    return 0;
}
