// The two readers of a named field in a module detail text: field name,
// then the detail text.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SensorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 2);
    u32 nValue = 0;
    getDetailFieldTou32(vecParts[1].c_str(), vecParts[0].c_str(), &nValue);
    // The style merge's buffer, exactly as large, zeroed as the merge has it.
    std::vector<char> vecValue(10, '\0');
    getDetailFieldToStr(vecParts[1].c_str(), vecParts[0].c_str(), vecValue.data(),
                        static_cast<u32>(vecValue.size()));
    if (vecValue.back() != '\0')
        vtfuzz::fail("the value is no longer a string");
    return 0;
}
