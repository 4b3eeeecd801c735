#include "SensorXml.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "SensorNumber.h"

namespace {

// The byte classes TinyXML takes from the C library in the "C" locale, as a
// table: the scan below asks for them at every byte.
enum : unsigned char { kBlank = 1, kNameStart = 2, kNameChar = 4 };

struct ByteClasses {
    unsigned char c[256];
    constexpr ByteClasses() : c()
    {
        for (int u = 0; u < 256; ++u) {
            bool bBlank = u == ' ' || (u >= '\t' && u <= '\r');
            bool bAlpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
            bool bDigit = u >= '0' && u <= '9';
            bool bStart = u >= 127 || bAlpha || u == '_';
            bool bName = bStart || bDigit || u == '-' || u == '.' || u == ':';
            c[u] = static_cast<unsigned char>((bBlank ? kBlank : 0) | (bStart ? kNameStart : 0) |
                                              (bName ? kNameChar : 0));
        }
    }
};

constexpr ByteClasses kByteClasses{};

// The nesting of a text as TinyXML's parser walks it: the same tokens,
// decided by the same bytes, so that a '<' or a quote TinyXML steps over
// (inside a comment, a quoted value, a UTF-8 sequence or a numeric entity)
// opens or closes nothing here either. Each step returns where TinyXML
// goes on, or null where it stops: at the end of the text or at an error.
class XmlNesting {
public:
    XmlNesting(bool p_bUtf8, int p_nMaxDepth) : m_bUtf8(p_bUtf8), m_nMaxDepth(p_nMaxDepth) {}

    // False as soon as an element lies deeper than the limit.
    bool within(const char* p)
    {
        while (p != nullptr && m_nDeepest <= m_nMaxDepth) {
            p = skipBlanks(p);
            p = *p != '\0' ? afterNode(p) : nullptr;
        }
        return m_nDeepest <= m_nMaxDepth;
    }

private:
    static bool is(char c, unsigned char p_nClass) { return kByteClasses.c[static_cast<unsigned char>(c)] & p_nClass; }
    static bool isBlank(char c) { return is(c, kBlank); }
    static bool isNameStart(char c) { return is(c, kNameStart); }
    static bool isNameChar(char c) { return is(c, kNameChar); }
    static bool startsWith(const char* p, const char* tag, bool anyCase)
    {
        for (; *tag != '\0'; ++p, ++tag) {
            char c = anyCase && static_cast<unsigned char>(*p) < 128 ? static_cast<char>(tolower(*p)) : *p;
            if (c != *tag)
                return false;
        }
        return true;
    }
    static const char* after(const char* p, const char* mark)
    {
        const char* q = strstr(p, mark);
        return q != nullptr ? q + strlen(mark) : nullptr;
    }

    void open() { m_nDeepest = ++m_nDepth > m_nDeepest ? m_nDepth : m_nDeepest; }
    void close() { m_nDepth = m_nDepth > 0 ? m_nDepth - 1 : 0; }

    // Blanks, and in UTF-8 the three byte-order marks TinyXML takes for blanks.
    const char* skipBlanks(const char* p) const
    {
        for (;;) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            if (m_bUtf8 && u[0] == 0xef &&
                ((u[1] == 0xbb && u[2] == 0xbf) || (u[1] == 0xbf && (u[2] == 0xbe || u[2] == 0xbf))))
                p += 3;
            else if (isBlank(*p))
                ++p;
            else
                return p;
        }
    }

    // "&#...;" and "&#x...;" reach to the next ';' when only digits stand
    // between it and the '#' or the last 'x' before it; TinyXML stops at
    // any other. Named entities hold no markup and step like plain bytes.
    static const char* afterEntity(const char* p)
    {
        if (p[1] != '#' || p[2] == '\0')
            return p + 1;
        bool bHex = p[2] == 'x';
        if (bHex && p[3] == '\0')
            return nullptr;
        const char* semi = strchr(p + (bHex ? 3 : 2), ';');
        if (semi == nullptr)
            return nullptr;
        for (const char* q = semi - 1; *q != (bHex ? 'x' : '#'); --q) {
            if (!(bHex ? isxdigit(static_cast<unsigned char>(*q)) : isdigit(static_cast<unsigned char>(*q))))
                return nullptr;
        }
        return semi + 1;
    }

    const char* afterChar(const char* p) const
    {
        if (*p == '&')
            return afterEntity(p);
        int nLength = m_bUtf8 ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)] : 1;
        if (nLength <= 0)
            return nullptr;
        for (int i = 1; i < nLength; ++i) {
            if (p[i] == '\0')
                return nullptr;
        }
        return p + nLength;
    }

    // Text and quoted values: up to the end character (returned), or null.
    const char* atTextEnd(const char* p, char end) const
    {
        while (p != nullptr && *p != '\0' && *p != end) {
            // Plain ASCII is one step in either encoding; most of a style
            // is that, so it does not go through afterChar.
            unsigned char u = static_cast<unsigned char>(*p);
            p = u < 0x80 && u != '&' ? p + 1 : afterChar(p);
        }
        return p != nullptr && *p != '\0' ? p : nullptr;
    }

    const char* afterAttribute(const char* p) const
    {
        if (!isNameStart(*p))
            return nullptr;
        while (isNameChar(*p))
            ++p;
        p = skipBlanks(p);
        if (*p != '=')
            return nullptr;
        p = skipBlanks(p + 1);
        if (*p == '"' || *p == '\'') {
            p = atTextEnd(p + 1, *p);
            return p != nullptr ? p + 1 : nullptr;
        }
        for (; *p != '\0' && !isBlank(*p) && *p != '/' && *p != '>'; ++p) {
            if (*p == '"' || *p == '\'')
                return nullptr;
        }
        return *p != '\0' ? p : nullptr;
    }

    // From after the '<' to the end of the start tag. TinyXML skips blanks
    // before the name too, and a byte-order mark is a blank to it.
    const char* afterStartTag(const char* p)
    {
        open();
        p = skipBlanks(p);
        if (!isNameStart(*p))
            return nullptr;
        while (isNameChar(*p))
            ++p;
        for (;;) {
            p = skipBlanks(p);
            if (*p == '\0')
                return nullptr;
            if (*p == '/') {
                if (p[1] != '>')
                    return nullptr;
                close();
                return p + 2;
            }
            if (*p == '>')
                return p + 1;
            p = afterAttribute(p);
            if (p == nullptr)
                return nullptr;
        }
    }

    // Only these three names have values TinyXML reads inside "<?xml ...>".
    const char* afterDeclaration(const char* p) const
    {
        while (p != nullptr && *p != '\0') {
            if (*p == '>')
                return p + 1;
            p = skipBlanks(p);
            if (startsWith(p, "version", true) || startsWith(p, "encoding", true) ||
                startsWith(p, "standalone", true)) {
                p = afterAttribute(p);
                continue;
            }
            while (*p != '\0' && *p != '>' && !isBlank(*p))
                ++p;
        }
        return nullptr;
    }

    const char* afterNode(const char* p)
    {
        if (*p != '<')
            return atTextEnd(p, '<');
        if (p[1] == '/') {
            close();
            return after(p + 2, ">");
        }
        if (startsWith(p, "<?xml", true))
            return afterDeclaration(p + 5);
        if (startsWith(p, "<!--", false))
            return after(p + 4, "-->");
        if (startsWith(p, "<![CDATA[", false))
            return after(p + 9, "]]>");
        if (isNameStart(p[1]))
            return afterStartTag(p + 1);
        // "<!..." and anything else TinyXML does not know reach to the next '>'.
        return after(p + 1, ">");
    }

    const bool m_bUtf8;
    const int m_nMaxDepth;
    int m_nDepth = 0;
    int m_nDeepest = 0;
};

}  // namespace

static_assert(SNS_XML_ZERO_TAIL >= 3, "a UTF-8 sequence has up to 3 bytes after its lead");

bool xmlTextFits(const char* p_szText, TiXmlEncoding p_eEncoding, size_t p_nMaxBytes, int p_nMaxDepth)
{
    if (p_szText == nullptr || p_eEncoding == TIXML_ENCODING_UNKNOWN)
        return false;
    if (strnlen(p_szText, p_nMaxBytes + 1) > p_nMaxBytes)
        return false;
    return XmlNesting(p_eEncoding == TIXML_ENCODING_UTF8, p_nMaxDepth).within(p_szText);
}

bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding)
{
    if (p_szText == nullptr) {
        p_objDoc.Parse(p_szText, nullptr, p_eEncoding);
        return false;
    }
    if (!xmlTextFits(p_szText, p_eEncoding))
        return false;
    size_t nLength = strlen(p_szText);
    std::vector<char> vecText(nLength + 1 + SNS_XML_ZERO_TAIL, '\0');
    memcpy(vecText.data(), p_szText, nLength);
    p_objDoc.Parse(vecText.data(), nullptr, p_eEncoding);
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
