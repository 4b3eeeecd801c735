#include "SensorXml.h"

#include "SensorNumber.h"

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
