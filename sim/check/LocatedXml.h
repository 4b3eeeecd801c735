#pragma once
// Style and diversity texts as the sensor library reads them (its loader,
// its input bounds, TinyXML in UTF-8), parsed with the place of every
// element and attribute. Each element carries the path of the file it was
// read from as its user data, and keeps it when the merge copies it into
// another document, so a finding names the file the element came from.

#include <string>

#include <tinyxml.h>

#include "CheckReport.h"
#include "SensorXml.h"

namespace vtsim {

// The text of a file as the library loads it: whole, up to its first NUL
// byte. False, with the error reported, when it cannot be read.
bool readLibraryText(const std::string& p_strPath, std::string& p_strText, CheckReport& p_objReport);

// Parses p_strText of file *p_pPath into a fresh p_objDoc as the library
// does; false, with the error reported, when the library's input bounds or
// TinyXML refuse it. *p_pPath must outlive the document and its copies.
bool parseLocated(const std::string* p_pPath, const std::string& p_strText, TiXmlDocument& p_objDoc,
                  CheckReport& p_objReport);

// Why the library's input bounds refuse p_strText ("it has 140000 bytes,
// more than the 131072 the library reads"); empty when they do not.
std::string boundsFault(const std::string& p_strText);
// The same for what the bounds found in a text of p_nBytes bytes.
std::string boundsFault(const XmlCheck& p_stCheck, size_t p_nBytes);

// The place of an element, or of its attribute p_pszName (that of the
// element where the attribute has none).
Where whereOf(const TiXmlElement* p_pElement);
Where whereOf(const TiXmlElement* p_pElement, const char* p_pszName);
// The file an element was read from.
const std::string& fileOf(const TiXmlElement* p_pElement);

}  // namespace vtsim
