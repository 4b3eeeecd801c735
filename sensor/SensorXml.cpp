#include "SensorXml.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SensorNumber.h"

namespace {

// The byte classes TinyXML takes from the C library in the "C" locale, as a
// table: the scan below asks for them at every byte. Beside them the
// control characters XML does not allow (all below 32 but tab, line feed
// and carriage return), and the plain bytes of a text, which TinyXML keeps
// and prints as they are. Vertical tab and form feed are both blanks and
// control characters.
enum : unsigned char { kBlank = 1, kNameStart = 2, kNameChar = 4, kControl = 8, kPlain = 16 };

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
            bool bControl = u > 0 && u < 32 && u != '\t' && u != '\n' && u != '\r';
            bool bPlain = u >= 32 && u < 128 && u != '&';
            c[u] = static_cast<unsigned char>((bBlank ? kBlank : 0) | (bStart ? kNameStart : 0) |
                                              (bName ? kNameChar : 0) | (bControl ? kControl : 0) |
                                              (bPlain ? kPlain : 0));
        }
    }
};

constexpr ByteClasses kByteClasses{};

// A text measured as TinyXML's parser walks it: the same tokens, decided
// by the same bytes, so that a '<' or a quote TinyXML steps over (inside a
// comment, a quoted value, a UTF-8 sequence or a numeric entity) opens or
// closes nothing here either, and a node counts where TinyXML makes one.
// Each step returns where TinyXML goes on, or null where it stops: at the
// end of the text, at an error, or where a bound is passed.
class XmlScan {
public:
    XmlScan(bool p_bUtf8, const XmlLimits& p_stLimits) : m_bUtf8(p_bUtf8), m_stLimits(p_stLimits)
    {
        m_vecOpen.reserve(16);
        m_vecNames.reserve(16);
    }

    XmlCheck check(const char* p)
    {
        m_pStart = p;
        while (p != nullptr && m_stCheck.fits()) {
            p = skipBlanks(p);
            // At the top TinyXML takes only markup: text there ends the document.
            if (*p == '\0' || (*p != '<' && m_vecOpen.empty()))
                break;
            p = afterNode(p);
        }
        if (m_stCheck.fits())
            blankControls(p != nullptr ? p : m_pStart + strlen(m_pStart));
        return m_stCheck;
    }

private:
    // An open element: its name, for the end tag, and its nodes so far.
    struct Open {
        const char* szName;
        size_t nName;
        int nChildren;
    };

    struct Name {
        const char* szName;
        size_t nName;
    };

    // What TinyXML makes of the characters it reads: a text condenses its
    // blanks, an attribute value keeps them, and the values of a
    // declaration are printed as they are.
    enum class Reading { text, value, declaration };

    static unsigned char classOf(char c) { return kByteClasses.c[static_cast<unsigned char>(c)]; }
    static bool is(char c, unsigned char p_nClass) { return classOf(c) & p_nClass; }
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
    // Comments, CDATA and unknown tags: TinyXML keeps every byte up to the
    // mark, or to the end of the text.
    const char* after(const char* p, const char* mark)
    {
        const char* q = strstr(p, mark);
        for (const char* pEnd = q != nullptr ? q : p + strlen(p); p < pEnd; ++p) {
            if (is(*p, kControl))
                return control(p);
        }
        return q != nullptr ? q + strlen(mark) : nullptr;
    }
    static const char* afterName(const char* p)
    {
        while (isNameChar(*p))
            ++p;
        return p;
    }

    // The first bound passed is the one reported.
    bool passes(XmlBound p_eBound, long long p_nCount, long long p_nLimit)
    {
        if (p_nCount <= p_nLimit)
            return false;
        if (m_stCheck.fits()) {
            m_stCheck.eBound = p_eBound;
            m_stCheck.nLimit = static_cast<size_t>(p_nLimit < 0 ? 0 : p_nLimit);
        }
        return true;
    }

    // A control character where TinyXML reads one; null, for the step to
    // return.
    const char* control(const char* p)
    {
        if (m_stCheck.fits()) {
            m_stCheck.eBound = XmlBound::control;
            m_stCheck.nOffset = static_cast<size_t>(p - m_pStart);
            m_stCheck.nByte = static_cast<unsigned char>(*p);
        }
        return nullptr;
    }

    // TinyXML takes vertical tab and form feed for blanks and builds nothing
    // of them: the steps skip them as it does (blanks run long in an
    // indented text), and the text read, up to p, is searched for them
    // once; a text read to an error or its end, whole.
    void blankControls(const char* p)
    {
        size_t nLength = static_cast<size_t>(p - m_pStart);
        const void* pVt = memchr(m_pStart, '\v', nLength);
        const void* pFf =
            memchr(m_pStart, '\f', pVt != nullptr ? static_cast<const char*>(pVt) - m_pStart : nLength);
        if (pFf != nullptr || pVt != nullptr)
            control(static_cast<const char*>(pFf != nullptr ? pFf : pVt));
    }

    // A character below 32 that TinyXML will print as a reference.
    bool reference() { return !passes(XmlBound::references, ++m_nReferences, m_stLimits.nReferences); }

    // A node in the innermost open element, or at the top.
    bool addNode()
    {
        int& nChildren = m_vecOpen.empty() ? m_nTopChildren : m_vecOpen.back().nChildren;
        return !passes(XmlBound::children, ++nChildren, m_stLimits.nChildren) &&
               !passes(XmlBound::nodes, ++m_nNodes, m_stLimits.nNodes);
    }

    bool open()
    {
        m_vecOpen.push_back(Open{nullptr, 0, 0});
        return !passes(XmlBound::depth, static_cast<long long>(m_vecOpen.size()), m_stLimits.nDepth);
    }

    // Blanks, and in UTF-8 the three byte-order marks TinyXML takes for blanks.
    const char* skipBlanks(const char* p)
    {
        for (;;) {
            while (isBlank(*p))
                ++p;
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            if (!m_bUtf8 || u[0] != 0xef ||
                !((u[1] == 0xbb && u[2] == 0xbf) || (u[1] == 0xbf && (u[2] == 0xbe || u[2] == 0xbf))))
                return p;
            p += 3;
        }
    }

    static int digitOf(char c, bool p_bHex)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (p_bHex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (p_bHex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // "&#...;" and "&#x...;" reach to the next ';' when only digits stand
    // between it and the '#' or the last 'x' before it; TinyXML stops at
    // any other. Named entities hold no markup and step like plain bytes.
    // A numeric one stands for the character TinyXML computes from its
    // digits, wrapping as it does; below 32 it is printed as a reference
    // again.
    const char* afterEntity(const char* p, Reading p_eReading)
    {
        if (p[1] != '#' || p[2] == '\0')
            return p + 1;
        bool bHex = p[2] == 'x';
        if (bHex && p[3] == '\0')
            return nullptr;
        const char* semi = strchr(p + (bHex ? 3 : 2), ';');
        if (semi == nullptr)
            return nullptr;
        unsigned long nUcs = 0;
        unsigned nMult = 1;
        for (const char* q = semi - 1; *q != (bHex ? 'x' : '#'); --q) {
            int nDigit = digitOf(*q, bHex);
            if (nDigit < 0)
                return nullptr;
            nUcs += nMult * static_cast<unsigned>(nDigit);
            nMult *= bHex ? 16 : 10;
        }
        // UTF-8 takes the character whole, the legacy encoding its low byte.
        bool bBelow32 = m_bUtf8 ? nUcs < 32 : (nUcs & 0xFF) < 32;
        if (bBelow32 && p_eReading != Reading::declaration && !reference())
            return nullptr;
        return semi + 1;
    }

    // TinyXML steps over the bytes after a lead byte unread, and keeps
    // them in the value or text whatever they are.
    const char* afterChar(const char* p, Reading p_eReading)
    {
        if (*p == '&')
            return afterEntity(p, p_eReading);
        int nLength = m_bUtf8 ? TiXmlBase::utf8ByteTable[static_cast<unsigned char>(*p)] : 1;
        if (nLength <= 0)
            return nullptr;
        for (int i = 1; i < nLength; ++i) {
            if (p[i] == '\0')
                return nullptr;
            if (is(p[i], kControl))
                return control(p + i);
            if (static_cast<unsigned char>(p[i]) < 32 && p_eReading != Reading::declaration && !reference())
                return nullptr;
        }
        return p + nLength;
    }

    // Text and quoted values: up to the end character (returned), or null.
    const char* atTextEnd(const char* p, char end, Reading p_eReading)
    {
        while (p != nullptr && *p != '\0' && *p != end) {
            // Plain ASCII is one step in either encoding; most of a style
            // is that, so it does not go through afterChar.
            if (is(*p, kPlain)) {
                ++p;
                continue;
            }
            unsigned char u = static_cast<unsigned char>(*p);
            if (u >= 0x80 || u == '&') {
                p = afterChar(p, p_eReading);
                continue;
            }
            if (is(*p, kControl))
                return control(p);
            // A tab, line feed or carriage return: a blank in a text,
            // which TinyXML condenses, but kept in a value.
            if (p_eReading == Reading::value && !reference())
                return nullptr;
            ++p;
        }
        return p != nullptr && *p != '\0' ? p : nullptr;
    }

    // The attribute at p; p_nName is the length of its name.
    const char* afterAttribute(const char* p, size_t& p_nName, Reading p_eReading)
    {
        if (!isNameStart(*p))
            return nullptr;
        const char* szName = p;
        p = afterName(p);
        p_nName = static_cast<size_t>(p - szName);
        p = skipBlanks(p);
        if (*p != '=')
            return nullptr;
        p = skipBlanks(p + 1);
        if (*p == '"' || *p == '\'') {
            p = atTextEnd(p + 1, *p, p_eReading);
            return p != nullptr ? p + 1 : nullptr;
        }
        // Unquoted, the bytes are kept as they stand, references unread.
        for (; *p != '\0' && !isBlank(*p) && *p != '/' && *p != '>'; ++p) {
            if (*p == '"' || *p == '\'')
                return nullptr;
            if (is(*p, kControl))
                return control(p);
        }
        return *p != '\0' ? p : nullptr;
    }

    // TinyXML refuses an element that names one attribute twice.
    bool addAttribute(const char* p_szName, size_t p_nName)
    {
        for (const Name& stName : m_vecNames) {
            if (stName.nName == p_nName && stName.szName[0] == p_szName[0] &&
                memcmp(stName.szName, p_szName, p_nName) == 0)
                return false;
        }
        m_vecNames.push_back(Name{p_szName, p_nName});
        return !passes(XmlBound::attributes, static_cast<long long>(m_vecNames.size()),
                       m_stLimits.nAttributes) &&
               !passes(XmlBound::allAttributes, ++m_nAttributes, m_stLimits.nAllAttributes);
    }

    // From after the '<' to the end of the start tag. TinyXML skips blanks
    // before the name too, and a byte-order mark is a blank to it.
    const char* afterStartTag(const char* p)
    {
        if (!open())
            return nullptr;
        p = skipBlanks(p);
        if (!isNameStart(*p))
            return nullptr;
        m_vecOpen.back().szName = p;
        p = afterName(p);
        m_vecOpen.back().nName = static_cast<size_t>(p - m_vecOpen.back().szName);
        m_vecNames.clear();
        for (;;) {
            p = skipBlanks(p);
            if (*p == '\0')
                return nullptr;
            if (*p == '/') {
                if (p[1] != '>')
                    return nullptr;
                m_vecOpen.pop_back();
                return p + 2;
            }
            if (*p == '>')
                return p + 1;
            // TinyXML drops an attribute the text ends right behind.
            const char* szName = p;
            size_t nName = 0;
            p = afterAttribute(p, nName, Reading::value);
            if (p == nullptr || *p == '\0' || !addAttribute(szName, nName))
                return nullptr;
        }
    }

    // From after the "</" of the innermost element: its own name, blanks
    // and '>', or TinyXML stops.
    const char* afterEndTag(const char* p)
    {
        const Open& stOpen = m_vecOpen.back();
        if (strncmp(p, stOpen.szName, stOpen.nName) != 0)
            return nullptr;
        p = skipBlanks(p + stOpen.nName);
        if (*p != '>')
            return nullptr;
        m_vecOpen.pop_back();
        return p + 1;
    }

    // Only these three names have values TinyXML reads inside "<?xml ...>".
    const char* afterDeclaration(const char* p)
    {
        while (p != nullptr && *p != '\0') {
            if (*p == '>')
                return p + 1;
            p = skipBlanks(p);
            if (startsWith(p, "version", true) || startsWith(p, "encoding", true) ||
                startsWith(p, "standalone", true)) {
                size_t nName = 0;
                p = afterAttribute(p, nName, Reading::declaration);
                continue;
            }
            for (; *p != '\0' && *p != '>' && !isBlank(*p); ++p) {
                if (is(*p, kControl))
                    return control(p);
            }
        }
        return nullptr;
    }

    const char* afterNode(const char* p)
    {
        // Inside an element "</" ends it; at the top it is a node of its own.
        if (p[0] == '<' && p[1] == '/' && !m_vecOpen.empty())
            return afterEndTag(p + 2);
        if (!addNode())
            return nullptr;
        if (*p != '<')
            return atTextEnd(p, '<', Reading::text);
        // Most nodes are elements, and no name begins with '?' or '!'.
        if (isNameStart(p[1]))
            return afterStartTag(p + 1);
        if (startsWith(p, "<?xml", true))
            return afterDeclaration(p + 5);
        if (startsWith(p, "<!--", false))
            return after(p + 4, "-->");
        if (startsWith(p, "<![CDATA[", false))
            return after(p + 9, "]]>");
        // "<!...", "</..." at the top and anything else TinyXML does not
        // know reach to the next '>'.
        return after(p + 1, ">");
    }

    const bool m_bUtf8;
    const XmlLimits& m_stLimits;
    const char* m_pStart = nullptr;
    std::vector<Open> m_vecOpen;
    std::vector<Name> m_vecNames;  // attributes of the start tag being read
    int m_nTopChildren = 0;
    int m_nNodes = 0;
    int m_nAttributes = 0;
    int m_nReferences = 0;
    XmlCheck m_stCheck;
};

// Collects what TinyXML's SaveFile writes, up to a limit; the rest is only
// counted.
struct SaveSink {
    std::string& strText;
    size_t nMaxBytes;
    size_t nBytes;
};

ssize_t writeToSink(void* p_pCookie, const char* p_pData, size_t p_nSize)
{
    SaveSink& stSink = *static_cast<SaveSink*>(p_pCookie);
    stSink.nBytes += p_nSize;
    size_t nKept = stSink.strText.size();
    if (nKept <= stSink.nMaxBytes) {
        size_t nRoom = stSink.nMaxBytes + 1 - nKept;
        stSink.strText.append(p_pData, p_nSize < nRoom ? p_nSize : nRoom);
    }
    return static_cast<ssize_t>(p_nSize);
}

}  // namespace

static_assert(SNS_XML_ZERO_TAIL >= 3, "a UTF-8 sequence has up to 3 bytes after its lead");

XmlCheck checkXmlText(const char* p_szText, TiXmlEncoding p_eEncoding, const XmlLimits& p_stLimits)
{
    XmlCheck stCheck;
    if (p_szText == nullptr || p_eEncoding == TIXML_ENCODING_UNKNOWN) {
        stCheck.eBound = XmlBound::encoding;
        return stCheck;
    }
    if (strnlen(p_szText, p_stLimits.nBytes + 1) > p_stLimits.nBytes) {
        stCheck.eBound = XmlBound::bytes;
        stCheck.nLimit = p_stLimits.nBytes;
        return stCheck;
    }
    return XmlScan(p_eEncoding == TIXML_ENCODING_UTF8, p_stLimits).check(p_szText);
}

std::string describeXmlCheck(const XmlCheck& p_stCheck)
{
    static const struct {
        XmlBound eBound;
        const char* szWhat;
    } kWords[] = {
        {XmlBound::bytes, "bytes"},
        {XmlBound::depth, "levels"},
        {XmlBound::attributes, "attributes in one element"},
        {XmlBound::children, "nodes in one parent"},
        {XmlBound::nodes, "nodes"},
        {XmlBound::allAttributes, "attributes"},
        {XmlBound::references, "control characters in values"},
    };
    if (p_stCheck.fits())
        return "within the bounds";
    if (p_stCheck.eBound == XmlBound::control) {
        char szWhat[64];
        snprintf(szWhat, sizeof szWhat, "control character 0x%02x at byte %zu", p_stCheck.nByte,
                 p_stCheck.nOffset);
        return szWhat;
    }
    for (const auto& stWord : kWords) {
        if (stWord.eBound == p_stCheck.eBound)
            return "more than " + std::to_string(p_stCheck.nLimit) + " " + stWord.szWhat;
    }
    return "no text in UTF-8 or legacy encoding";
}

bool xmlTextFits(const char* p_szText, TiXmlEncoding p_eEncoding, const XmlLimits& p_stLimits)
{
    return checkXmlText(p_szText, p_eEncoding, p_stLimits).fits();
}

bool xmlTextFits(const char* p_szText, TiXmlEncoding p_eEncoding, size_t p_nMaxBytes, int p_nMaxDepth)
{
    XmlLimits stLimits;
    stLimits.nBytes = p_nMaxBytes;
    stLimits.nDepth = p_nMaxDepth;
    return xmlTextFits(p_szText, p_eEncoding, stLimits);
}

bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding)
{
    return loadXmlText(p_objDoc, p_szText, p_eEncoding, XmlLimits());
}

bool loadXmlText(TiXmlDocument& p_objDoc, const char* p_szText, TiXmlEncoding p_eEncoding,
                 const XmlLimits& p_stLimits)
{
    if (p_szText == nullptr) {
        p_objDoc.Parse(p_szText, nullptr, p_eEncoding);
        return false;
    }
    if (!xmlTextFits(p_szText, p_eEncoding, p_stLimits))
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

bool saveXmlText(const TiXmlDocument& p_objDoc, std::string& p_strText, size_t p_nMaxBytes, size_t& p_nBytes)
{
    p_strText.clear();
    SaveSink stSink{p_strText, p_nMaxBytes, 0};
    cookie_io_functions_t stWriter = {nullptr, writeToSink, nullptr, nullptr};
    FILE* pFile = fopencookie(&stSink, "w", stWriter);
    bool bSaved = pFile != nullptr && p_objDoc.SaveFile(pFile);
    if (pFile != nullptr)
        bSaved = fclose(pFile) == 0 && bSaved;
    p_nBytes = stSink.nBytes;
    if (!bSaved || stSink.nBytes > p_nMaxBytes) {
        p_strText.clear();
        return false;
    }
    return true;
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
