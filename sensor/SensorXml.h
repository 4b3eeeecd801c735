#pragma once
// TinyXML glue of the style code: the bounds on what TinyXML is handed,
// parsing a text held in memory, and printing a document back into a text.

#include <cstddef>
#include <string>

#include <tinyxml.h>

#include "VtExport.h"

// Bounds on a text handed to TinyXML, each on what its parser would build.
// The parser recurses once per level and overflows the stack at some tens
// of thousands of levels; it looks for a duplicate among an element's
// attributes before it adds each one, so one element costs the square of
// its attributes; every node is an allocation, a visit of each tree walk
// (two per dynamic command in the adaptation) and, printed, a line indented
// by its level; every attribute is an allocation and a step of each look-up
// by name; and every character below 32 in an attribute value or a text
// TinyXML prints as a character reference, "&#x09;", one sprintf each
// (tabs, line feeds and carriage returns in values, where TinyXML keeps
// them, and the references themselves). The other control characters are
// not XML and are refused wherever TinyXML reads them. The shipped style
// and diversity files have at most 15 KB, 5 levels, 7 attributes in an
// element, 13 nodes in one parent, 216 nodes, 669 attributes and no control
// character; these bounds leave them room to grow, and no text within all
// of them costs twenty times what the shipped files cost (DnaStyleBench).
#define SNS_XML_TEXT_MAX (128 * 1024)
#define SNS_XML_DEPTH_MAX 32
#define SNS_XML_ATTRIBUTES_MAX 32
#define SNS_XML_CHILDREN_MAX 256
#define SNS_XML_NODES_MAX 1024
#define SNS_XML_ALL_ATTRIBUTES_MAX 4096
#define SNS_XML_REFERENCES_MAX 4096

// Zero bytes behind the NUL of the copy TinyXML parses: it takes the length
// of a UTF-8 sequence from the lead byte and steps over the bytes after it
// unread, so a text cut inside a sequence would make it step over the NUL
// and on through whatever follows; behind this many zeros every step ends
// on a zero, where all its loops stop.
#define SNS_XML_ZERO_TAIL 3

struct XmlLimits {
    size_t nBytes = SNS_XML_TEXT_MAX;  // length of the text
    int nDepth = SNS_XML_DEPTH_MAX;  // levels of elements, the root's being 1
    int nAttributes = SNS_XML_ATTRIBUTES_MAX;  // attributes of one element
    int nChildren = SNS_XML_CHILDREN_MAX;  // nodes directly in one element, or at the top
    int nNodes = SNS_XML_NODES_MAX;  // nodes of the document
    int nAllAttributes = SNS_XML_ALL_ATTRIBUTES_MAX;  // attributes of the document
    int nReferences = SNS_XML_REFERENCES_MAX;  // characters below 32 printed as references
};

enum class XmlBound {
    none,
    encoding,
    bytes,
    depth,
    attributes,
    children,
    nodes,
    allAttributes,
    references,
    control,  // a control character other than tab, line feed and carriage return
};

// The first bound a text passes, and that bound's limit; for a control
// character, the byte and where it stands.
struct XmlCheck {
    XmlBound eBound = XmlBound::none;
    size_t nLimit = 0;
    size_t nOffset = 0;
    unsigned char nByte = 0;
    bool fits() const { return eBound == XmlBound::none; }
};

// Measures the NUL-terminated p_szText as TinyXML reads it in p_eEncoding
// (UTF-8 or legacy; TinyXML decides an unknown encoding while it reads, so
// such a text is refused), up to where TinyXML stops: at its end, at an
// error, or at text after a top-level node. A control character other than
// tab, line feed and carriage return where TinyXML reads one is refused.
VT_EXPORT XmlCheck checkXmlText(const char* p_szText, TiXmlEncoding p_eEncoding, const XmlLimits& p_stLimits);
// The bound passed, for a report: "more than 256 nodes in one parent",
// "control character 0x01 at byte 1234".
VT_EXPORT std::string describeXmlCheck(const XmlCheck& p_stCheck);

// True when checkXmlText finds p_szText within the limits (the given size
// and depth, the default bounds otherwise).
VT_EXPORT bool xmlTextFits(const char* p_szText, TiXmlEncoding p_eEncoding, const XmlLimits& p_stLimits);
VT_EXPORT bool xmlTextFits(const char* p_szText, TiXmlEncoding p_eEncoding,
                           size_t p_nMaxBytes = SNS_XML_TEXT_MAX, int p_nMaxDepth = SNS_XML_DEPTH_MAX);

// Parses the NUL-terminated p_szText into p_objDoc (a fresh document) with
// the given encoding. True when TinyXML reported no error; on false the
// document holds what was built before the error. A null or empty text is an
// error (TinyXML's "document empty"); a text beyond the limits (by default
// the bounds above) is not parsed at all and leaves the document empty.
VT_EXPORT bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding);
VT_EXPORT bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding,
                           const XmlLimits& p_stLimits);

// The document as TinyXML's own printer writes it.
VT_EXPORT std::string printXmlText(const TiXmlDocument& p_objDoc);

// The document as TinyXML saves it to a file, into p_strText when it has at
// most p_nMaxBytes bytes (else p_strText is empty and false returned);
// p_nBytes is its length either way. The bytes beyond the limit are
// counted, not kept.
VT_EXPORT bool saveXmlText(const TiXmlDocument& p_objDoc, std::string& p_strText, size_t p_nMaxBytes,
                           size_t& p_nBytes);

// The decimal value of an attribute, read with the rules of strtol base 10
// on the camera (a 32-bit long: out-of-range texts give LONG_MIN or
// LONG_MAX there, and the same on every build); false when the element has
// no such attribute.
VT_EXPORT bool readXmlLong(const TiXmlElement* p_pElement, const char* p_szName, long& p_nValue);
