// The bounds on what TinyXML is handed. A text xmlTextFits accepts must
// not nest deeper in TinyXML's own document than it said (checked with a
// small limit, so that short inputs can break it), and TinyXML must stay
// within the copy with its zero tail: the copy ends at an unreadable page.

#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "GuardedText.h"
#include "SensorXml.h"
#include "XmlDepth.h"

namespace {

constexpr int kLimit = 3;

void check(const std::string& p_strText, TiXmlEncoding p_eEncoding)
{
    if (!xmlTextFits(p_strText.c_str(), p_eEncoding, SNS_XML_TEXT_MAX, kLimit))
        return;
    size_t nLength = strlen(p_strText.c_str());
    vt::GuardedText stCopy(std::string(p_strText.c_str(), nLength) +
                           std::string(1 + SNS_XML_ZERO_TAIL, '\0'));
    TiXmlDocument objDoc;
    objDoc.Parse(stCopy.data(), nullptr, p_eEncoding);
    if (vt::depthOf(&objDoc) > kLimit)
        vtfuzz::fail("an accepted text nests deeper than measured");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const std::string strText(reinterpret_cast<const char*>(p_pData), p_nSize);
    check(strText, TIXML_ENCODING_UTF8);
    check(strText, TIXML_ENCODING_LEGACY);
    TiXmlDocument objDoc;
    loadXmlText(objDoc, strText.c_str(), TIXML_ENCODING_UTF8);
    return 0;
}
