#pragma once
// The parameters of a style as the sensor library reads them, and the rules
// each one must meet in the file it is written in: a key of the
// key-command table, decimal numbers, a factory value within its own range
// and among its own choices.

#include <cstdint>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "CheckReport.h"

namespace vtsim {

class KeyCatalog;

// The parameters of the style below p_pRoot as the library lists them
// (visitStyleParameters): the order of the factory list and of every
// scheme.
std::vector<TiXmlElement*> styleParameters(TiXmlElement* p_pRoot);
// The child elements of a parameter that carry "index": its choices.
std::vector<TiXmlElement*> choiceItems(const TiXmlElement* p_pParameter);
// An attribute as the library reads it (strtol base 10, 32 bits); 0 when
// the element has none.
long libraryNumber(const TiXmlElement* p_pElement, const char* p_pszName);

// The rules of every parameter below p_pRoot, reported at their attributes.
void checkParameters(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys, CheckReport& p_objReport);
// A key that is a parameter twice in the style the camera uses: a warning.
void checkDuplicateKeys(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys, CheckReport& p_objReport);

// "0..10" for runs of three or more, "12, 18, 24" otherwise.
std::string listValues(std::vector<int64_t> p_vecValues);

}  // namespace vtsim
