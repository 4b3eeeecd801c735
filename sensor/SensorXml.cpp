#include "SensorXml.h"

#include <cstdint>
#include <cstdlib>

namespace {

// strtol as the camera's 32-bit long has it, on every build: a 64-bit long
// would keep texts beyond 32 bits, which a u32 then silently wraps
// (4294967330 -> 34).
long decimal32(const char* p_szText)
{
    long long nValue = strtoll(p_szText, nullptr, 10);
    if (nValue > INT32_MAX)
        return INT32_MAX;
    if (nValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(nValue);
}

}  // namespace

bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding)
{
    p_objDoc.Parse(p_szText, nullptr, p_eEncoding);
    return !p_objDoc.Error();
}

std::string printXmlText(const TiXmlDocument& p_objDoc)
{
    TiXmlPrinter objPrinter;
    p_objDoc.Accept(&objPrinter);
    return objPrinter.Str();
}

bool readXmlLong(const TiXmlElement* p_pElement, const char* p_szName, long& p_nValue)
{
    const char* szValue = p_pElement->Attribute(p_szName);
    if (szValue == nullptr) {
        return false;
    }
    p_nValue = decimal32(szValue);
    return true;
}
