#pragma once
// What a document TinyXML built measures against the bounds of SensorXml.h,
// for checks of the scan against TinyXML's own reading of a text.

#include <string>
#include <vector>

#include <tinyxml.h>

namespace vt {

struct XmlShape {
    int nDepth = 0;  // deepest element, the root's level being 1
    int nAttributes = 0;  // most attributes of one element
    int nChildren = 0;  // most nodes directly in one parent, the document included
    int nNodes = 0;
    int nAllAttributes = 0;
    int nReferences = 0;  // characters below 32 in attribute values and texts, printed as references
};

// A reference "&#0;" puts a NUL into the string.
inline int below32(const std::string& p_strText)
{
    int nCount = 0;
    for (char c : p_strText)
        nCount += static_cast<unsigned char>(c) < 32;
    return nCount;
}

// Walked without recursion, so that any depth can be measured.
inline XmlShape shapeOf(const TiXmlDocument& p_objDoc)
{
    XmlShape stShape;
    int nDepth = 0;
    const TiXmlNode* pNode = p_objDoc.FirstChild();
    int nSiblings = 0;  // nodes so far in the parent of pNode
    std::vector<int> vecSiblings;  // the same for each level above
    while (pNode != nullptr) {
        ++stShape.nNodes;
        if (++nSiblings > stShape.nChildren)
            stShape.nChildren = nSiblings;
        if (const TiXmlElement* pElement = pNode->ToElement()) {
            if (nDepth + 1 > stShape.nDepth)
                stShape.nDepth = nDepth + 1;
            int nAttributes = 0;
            for (const TiXmlAttribute* pAttribute = pElement->FirstAttribute(); pAttribute != nullptr;
                 pAttribute = pAttribute->Next()) {
                ++nAttributes;
                stShape.nReferences += below32(pAttribute->ValueStr());
            }
            stShape.nAllAttributes += nAttributes;
            if (nAttributes > stShape.nAttributes)
                stShape.nAttributes = nAttributes;
        }
        // A CDATA section is printed as it stands.
        if (const TiXmlText* pText = pNode->ToText(); pText != nullptr && !pText->CDATA())
            stShape.nReferences += below32(pText->ValueStr());
        if (pNode->FirstChild() != nullptr) {
            vecSiblings.push_back(nSiblings);
            ++nDepth;
            nSiblings = 0;
            pNode = pNode->FirstChild();
            continue;
        }
        while (pNode != nullptr && pNode->NextSibling() == nullptr) {
            pNode = pNode->Parent() == &p_objDoc ? nullptr : pNode->Parent();
            --nDepth;
            nSiblings = vecSiblings.empty() ? 0 : vecSiblings.back();
            if (!vecSiblings.empty())
                vecSiblings.pop_back();
        }
        if (pNode != nullptr)
            pNode = pNode->NextSibling();
    }
    return stShape;
}

}  // namespace vt
