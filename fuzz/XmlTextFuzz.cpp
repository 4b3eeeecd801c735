// The bounds on what TinyXML is handed. A text checkXmlText accepts must
// not build more in TinyXML's own document than it measured (checked with
// small limits, so that short inputs can break them); a text it refuses for
// its depth or for the attributes of an element must build that much, as
// the scan counts only what TinyXML reads. TinyXML must stay within the
// copy with its zero tail: the copy ends at an unreadable page.

#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "GuardedText.h"
#include "SensorXml.h"
#include "XmlShape.h"

namespace {

XmlLimits smallLimits()
{
    XmlLimits stLimits;
    stLimits.nDepth = 3;
    stLimits.nAttributes = 3;
    stLimits.nChildren = 4;
    stLimits.nNodes = 12;
    stLimits.nAllAttributes = 6;
    stLimits.nReferences = 3;
    return stLimits;
}

// The library's own bounds on depth and size alone: TinyXML reads any such
// text on the stack it has.
XmlLimits safeLimits()
{
    XmlLimits stLimits;
    stLimits.nAttributes = stLimits.nChildren = stLimits.nNodes = stLimits.nAllAttributes =
        stLimits.nReferences = 1 << 30;
    return stLimits;
}

void check(const std::string& p_strText, TiXmlEncoding p_eEncoding)
{
    static const XmlLimits s_stLimits = smallLimits();
    static const XmlLimits s_stSafe = safeLimits();
    XmlCheck stCheck = checkXmlText(p_strText.c_str(), p_eEncoding, s_stLimits);
    if (!xmlTextFits(p_strText.c_str(), p_eEncoding, s_stSafe))
        return;
    size_t nLength = strlen(p_strText.c_str());
    vt::GuardedText stCopy(std::string(p_strText.c_str(), nLength) +
                           std::string(1 + SNS_XML_ZERO_TAIL, '\0'));
    TiXmlDocument objDoc;
    objDoc.Parse(stCopy.data(), nullptr, p_eEncoding);
    vt::XmlShape stShape = vt::shapeOf(objDoc);
    if (stCheck.fits() &&
        (stShape.nDepth > s_stLimits.nDepth || stShape.nAttributes > s_stLimits.nAttributes ||
         stShape.nChildren > s_stLimits.nChildren || stShape.nNodes > s_stLimits.nNodes ||
         stShape.nAllAttributes > s_stLimits.nAllAttributes || stShape.nReferences > s_stLimits.nReferences))
        vtfuzz::fail("an accepted text builds more than measured");
    if (stCheck.eBound == XmlBound::depth && stShape.nDepth <= s_stLimits.nDepth)
        vtfuzz::fail("a text refused for its depth nests no deeper than the limit");
    if (stCheck.eBound == XmlBound::attributes && stShape.nAttributes <= s_stLimits.nAttributes)
        vtfuzz::fail("a text refused for the attributes of an element has no such element");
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
