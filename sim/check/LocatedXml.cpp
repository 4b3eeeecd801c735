#include "LocatedXml.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "SensorFile.h"
#include "SensorText.h"
#include "SensorXml.h"

namespace vtsim {

namespace {

// fileOf() returns a reference, so the name for untagged elements must live as long as the program
// does.
const std::string kNoFile;

// Goes along siblings in the loop and into children by recursion, so the call depth follows the
// nesting of the XML. The elements hold the pointer itself, not a copy of the path.
void tag(TiXmlElement* p_pElement, const std::string* p_pPath)
{
    for (; p_pElement != nullptr; p_pElement = p_pElement->NextSiblingElement()) {
        p_pElement->SetUserData(const_cast<std::string*>(p_pPath));
        tag(p_pElement->FirstChildElement(), p_pPath);
    }
}

// Line and column of byte p_nOffset, a column per character as TinyXML
// and editors count them (the bytes that continue a UTF-8 character add
// none).
Where placeOf(const std::string& p_strPath, const std::string& p_strText, size_t p_nOffset)
{
    Where stWhere{p_strPath, 1, 1};
    for (size_t i = 0; i < p_nOffset && i < p_strText.size(); ++i) {
        if (p_strText[i] == '\n') {
            ++stWhere.nLine;
            stWhere.nColumn = 1;
        } else if ((static_cast<unsigned char>(p_strText[i]) & 0xC0u) != 0x80u) {
            ++stWhere.nColumn;
        }
    }
    return stWhere;
}

// Where a parse error is to be shown. TinyXML reports a tag left open at
// the end of a line (a missing '>' or end tag) where it reads on, at the
// first token of a later line; the fault lies after the last character
// before that, and is shown there.
Where parseErrorPlace(const std::string& p_strPath, const std::string& p_strText, int p_nRow, int p_nColumn)
{
    size_t nLineStart = 0;
    for (int nLine = 1; nLine < p_nRow && nLineStart != std::string::npos; ++nLine) {
        nLineStart = p_strText.find('\n', nLineStart);
        nLineStart = nLineStart == std::string::npos ? nLineStart : nLineStart + 1;
    }
    Where stReported{p_strPath, p_nRow, p_nColumn};
    if (nLineStart == std::string::npos || nLineStart == 0)
        return stReported;
    size_t nFirst = p_strText.find_first_not_of(" \t\r", nLineStart);
    if (nFirst == std::string::npos || static_cast<int>(nFirst - nLineStart) + 1 != p_nColumn)
        return stReported;
    size_t nBefore = p_strText.find_last_not_of(" \t\r\n", nLineStart - 1);
    return nBefore == std::string::npos ? stReported : placeOf(p_strPath, p_strText, nBefore + 1);
}

bool fits(const std::string& p_strText) { return xmlTextFits(p_strText.c_str(), TIXML_ENCODING_UTF8); }

// Where the bounds stop reading: a control character itself, else the tag
// that opens the shortest prefix they refuse (every bound but the size is
// met again by any longer text).
Where refusedAt(const std::string& p_strPath, const std::string& p_strText)
{
    if (p_strText.size() > SNS_XML_TEXT_MAX)
        return {p_strPath};
    XmlCheck stCheck = checkXmlText(p_strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits());
    if (stCheck.eBound == XmlBound::control)
        return placeOf(p_strPath, p_strText, stCheck.nOffset);
    // The empty prefix fits and the whole text does not.
    size_t nFits = 0, nRefused = p_strText.size();
    while (nRefused - nFits > 1) {
        size_t nMiddle = nFits + (nRefused - nFits) / 2;
        (fits(p_strText.substr(0, nMiddle)) ? nFits : nRefused) = nMiddle;
    }
    size_t nTag = p_strText.rfind('<', nRefused - 1);
    return placeOf(p_strPath, p_strText, nTag == std::string::npos ? nRefused - 1 : nTag);
}

}  // namespace

bool readLibraryText(const std::string& p_strPath, std::string& p_strText, CheckReport& p_objReport)
{
    // The library reports a file it cannot open; the check says why.
    if (access(p_strPath.c_str(), R_OK) != 0) {
        // strerror() needs the errno access() has just set, so no other library call may come in
        // between.
        p_objReport.error({p_strPath}, std::string("cannot read it: ") + strerror(errno));
        return false;
    }
    INT64 nLength = getFileLen(p_strPath.c_str());
    char* pszText = allocTextBuffer(nLength);
    bool bRead = pszText != nullptr && loadTextBuffer(p_strPath.c_str(), pszText, nLength) > 0;
    // Assigning from a char pointer copies up to the first NUL only. That is what makes the length
    // comparison below find a NUL byte inside the file.
    p_strText = pszText != nullptr ? pszText : "";
    // p_strText owns its copy by now, so the buffer is released before any return; free() also
    // takes a null pointer.
    free(pszText);
    if (!bRead) {
        p_objReport.error({p_strPath}, nLength == 0 ? "the file is empty" : "cannot read it");
        return false;
    }
    if (static_cast<INT64>(p_strText.size()) < nLength) {
        // The text stops right before the NUL, so its size is the offset of that byte. The error
        // does not end the reading: the part before it is returned and checked further.
        Where stWhere = placeOf(p_strPath, p_strText, p_strText.size());
        p_objReport.error(stWhere, "a NUL byte: the library reads the text no further");
    }
    return true;
}

std::string boundsFault(const std::string& p_strText)
{
    return boundsFault(checkXmlText(p_strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits()), p_strText.size());
}

std::string boundsFault(const XmlCheck& p_stCheck, size_t p_nBytes)
{
    if (p_stCheck.fits())
        return std::string();
    if (p_stCheck.eBound == XmlBound::bytes)
        return "it has " + std::to_string(p_nBytes) + " bytes, more than the " +
               std::to_string(p_stCheck.nLimit) + " the library reads";
    if (p_stCheck.eBound == XmlBound::depth)
        return "its elements nest deeper than the " + std::to_string(p_stCheck.nLimit) +
               " levels the library reads";
    if (p_stCheck.eBound == XmlBound::control) {
        char szByte[8];
        snprintf(szByte, sizeof szByte, "0x%02x", p_stCheck.nByte);
        return std::string("it holds the control character ") + szByte + ", which XML does not allow";
    }
    return "it has " + describeXmlCheck(p_stCheck) + ", the library's limit";
}

bool parseLocated(const std::string* p_pPath, const std::string& p_strText, TiXmlDocument& p_objDoc,
                  CheckReport& p_objReport)
{
    // One column per character, tabs too, as editors count them.
    p_objDoc.SetTabSize(1);
    if (loadXmlText(p_objDoc, p_strText.c_str(), TIXML_ENCODING_UTF8)) {
        tag(p_objDoc.RootElement(), p_pPath);
        return true;
    }
    std::string strFault = boundsFault(p_strText);
    if (!strFault.empty()) {
        p_objReport.error(refusedAt(*p_pPath, p_strText),
                          "the library's input bounds refuse the text: " + strFault);
        return false;
    }
    Where stWhere = parseErrorPlace(*p_pPath, p_strText, p_objDoc.ErrorRow(), p_objDoc.ErrorCol());
    p_objReport.error(stWhere, std::string("the XML does not parse: ") + p_objDoc.ErrorDesc());
    return false;
}

const std::string& fileOf(const TiXmlElement* p_pElement)
{
    const void* pPath = p_pElement != nullptr ? p_pElement->GetUserData() : nullptr;
    return pPath != nullptr ? *static_cast<const std::string*>(pPath) : kNoFile;
}

Where whereOf(const TiXmlElement* p_pElement)
{
    if (p_pElement == nullptr)
        return {};
    return {fileOf(p_pElement), p_pElement->Row(), p_pElement->Column()};
}

Where whereOf(const TiXmlElement* p_pElement, const char* p_pszName)
{
    // A copy made by the merge keeps the place of an element but not those
    // of its attributes.
    for (const TiXmlAttribute* pAttribute = p_pElement->FirstAttribute(); pAttribute != nullptr;
         pAttribute = pAttribute->Next())
        if (strcmp(pAttribute->Name(), p_pszName) == 0 && pAttribute->Row() > 0)
            return {fileOf(p_pElement), pAttribute->Row(), pAttribute->Column()};
    // Reached when the attribute is absent or has no row. Unlike the overload above, this one
    // needs an element that is not null.
    return whereOf(p_pElement);
}

}  // namespace vtsim
