#pragma once
// TinyXML glue of the style code: parsing a text held in memory and printing
// a document back into a text.

#include <string>

#include <tinyxml.h>

// Parses the NUL-terminated p_szText into p_objDoc (a fresh document) with
// the given encoding. True when TinyXML reported no error; on false the
// document holds what was built before the error. A null or empty text is an
// error (TinyXML's "document empty").
bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding);

// The document as TinyXML's own printer writes it.
std::string printXmlText(const TiXmlDocument& p_objDoc);

// The decimal value of an attribute, read with the rules of strtol base 10
// on the camera (a 32-bit long: out-of-range texts give LONG_MIN or
// LONG_MAX there, and the same on every build); false when the element has
// no such attribute.
bool readXmlLong(const TiXmlElement* p_pElement, const char* p_szName, long& p_nValue);
