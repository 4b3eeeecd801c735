// The style merge: style text, diversity text and the module's detail text.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "SensorStyle.h"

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
    free(szStyle);
    return 0;
}
