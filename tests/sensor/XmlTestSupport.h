#pragma once
// Documents as the library's XML helpers print them, for the tests that
// link those helpers (vistune_internal).

#include <string>

#include "SensorXml.h"

namespace vt {

// The document as TinyXML prints it: the form every merged or adapted
// style text has.
inline std::string tinyPrinted(const std::string& p_strXml)
{
    TiXmlDocument objDoc;
    loadXmlText(objDoc, p_strXml.c_str(), TIXML_ENCODING_UTF8);
    return printXmlText(objDoc);
}

}  // namespace vt
