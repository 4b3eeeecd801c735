#pragma once
// TinyXML glue of the style code: parsing a text held in memory and printing
// a document back into a text.

#include <cstddef>
#include <string>

#include <tinyxml.h>

#include "VtExport.h"

// Largest text, and deepest nesting of elements, handed to TinyXML. Its
// parser recurses once per level and overflows the stack at some tens of
// thousands of levels, and its printer indents every line by its level, so
// a merged style grows with the square of the depth (10,000 levels: 400 MB
// in /tmp, which is RAM on the camera). The shipped style and diversity
// files have at most 15 KB and 5 levels; 128 KB and 32 levels leave them
// room to grow while the worst text within both prints to a few megabytes.
#define SNS_XML_TEXT_MAX (128 * 1024)
#define SNS_XML_DEPTH_MAX 32

// Zero bytes behind the NUL of the copy TinyXML parses: it takes the length
// of a UTF-8 sequence from the lead byte and steps over the bytes after it
// unread, so a text cut inside a sequence would make it step over the NUL
// and on through whatever follows; behind this many zeros every step ends
// on a zero, where all its loops stop.
#define SNS_XML_ZERO_TAIL 3

// True when the NUL-terminated p_szText has at most p_nMaxBytes bytes and
// no element in it lies more than p_nMaxDepth levels deep as TinyXML reads
// it in p_eEncoding (UTF-8 or legacy; TinyXML decides an unknown encoding
// while it reads, so such a text is refused).
VT_EXPORT bool xmlTextFits(const char* p_szText, TiXmlEncoding p_eEncoding, size_t p_nMaxBytes = SNS_XML_TEXT_MAX,
                 int p_nMaxDepth = SNS_XML_DEPTH_MAX);

// Parses the NUL-terminated p_szText into p_objDoc (a fresh document) with
// the given encoding. True when TinyXML reported no error; on false the
// document holds what was built before the error. A null or empty text is an
// error (TinyXML's "document empty"); a text that xmlTextFits refuses is not
// parsed at all and leaves the document empty.
VT_EXPORT bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding);

// The document as TinyXML's own printer writes it.
VT_EXPORT std::string printXmlText(const TiXmlDocument& p_objDoc);

// The decimal value of an attribute, read with the rules of strtol base 10
// on the camera (a 32-bit long: out-of-range texts give LONG_MIN or
// LONG_MAX there, and the same on every build); false when the element has
// no such attribute.
VT_EXPORT bool readXmlLong(const TiXmlElement* p_pElement, const char* p_szName, long& p_nValue);
