// The dynamic-parameter style, the factory data built from it and the
// correction, against an ISP whose profile is part of the input (the
// built-in one when that part is refused). The adaptation of the style as
// TinyXML saves it, the form init hands on, is one getFctData reads back
// whenever that saved text is within the bounds.

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "IspSim.h"
#include "SensorDnaStyle.h"
#include "SensorDnaStyleInternal.h"
#include "SensorKeyVal.h"
#include "SensorXml.h"

namespace {

void checkSavedForm(const char* p_szStyle)
{
    TiXmlDocument objDoc;
    if (!loadXmlText(objDoc, p_szStyle, TIXML_ENCODING_UTF8))
        return;
    std::string strSaved;
    size_t nBytes = 0;
    if (!saveXmlText(objDoc, strSaved, SNS_XML_TEXT_MAX, nBytes) ||
        !xmlTextFits(strSaved.c_str(), TIXML_ENCODING_UTF8))
        return;
    std::string strAdapted;
    getDnaStyle(strSaved.c_str(), strAdapted);
    if (!xmlTextFits(strAdapted.c_str(), TIXML_ENCODING_UTF8, adaptedStyleLimits()))
        vtfuzz::fail("the adaptation of a saved style is beyond what getFctData reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 2);
    if (!isp_sim::loadProfileText(vecParts[1]))
        isp_sim::loadDefaultProfile();
    std::vector<char> vecStyle(vecParts[0].c_str(), vecParts[0].c_str() + strlen(vecParts[0].c_str()) + 1);

    std::string strAdapted;
    getDnaStyle(vecStyle.data(), strAdapted);

    // Exactly the room init gives it, so that a record too many is caught.
    std::vector<KeyVal> vecKeyVal(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    getFctData(vecStyle.data(), vecKeyVal.data(), &nNum);
    if (nNum > SNS_FCT_KEYVAL_MAX)
        vtfuzz::fail("more factory records than the array holds");
    keyval_correct(vecKeyVal.data(), nNum);
    checkSavedForm(vecStyle.data());
    return 0;
}
