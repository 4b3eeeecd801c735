// The runtime stand-in's module configuration reader: file, hardware model
// and hardware code.

#include <list>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ModuleConfigureParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    // An input without a separator is all file text, with model and code empty.
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 3);
    const char* szFile = "/hd1/moduleConfig/moduleConfig.xml";
    vtfuzz::placeFile(szFile, vecParts[0]);
    std::list<ModuleConfigure> lstConfigure;
    bool bParsed = ModuleConfigureParser::parse(szFile, vecParts[1], vecParts[2], lstConfigure);
    // Success and a non-empty list must go together: true without modules and false with some left
    // in the list are both findings.
    if (bParsed == lstConfigure.empty())
        vtfuzz::fail("the result does not follow the modules found");
    return 0;
}
