#pragma once
// The nesting of a document TinyXML built, for checks of the size and depth
// limits against TinyXML's own reading of a text.

#include <tinyxml.h>

namespace vt {

// Deepest element below p_pRoot (its children are level 1), counted
// without recursion, so that any depth can be measured.
inline int depthOf(const TiXmlNode* p_pRoot)
{
    int nDeepest = 0;
    int nDepth = 0;
    const TiXmlNode* pNode = p_pRoot->FirstChild();
    while (pNode != nullptr) {
        if (pNode->ToElement() != nullptr && nDepth + 1 > nDeepest)
            nDeepest = nDepth + 1;
        if (pNode->FirstChild() != nullptr) {
            ++nDepth;
            pNode = pNode->FirstChild();
            continue;
        }
        while (pNode != nullptr && pNode->NextSibling() == nullptr) {
            pNode = pNode->Parent() == p_pRoot ? nullptr : pNode->Parent();
            --nDepth;
        }
        if (pNode != nullptr)
            pNode = pNode->NextSibling();
    }
    return nDeepest;
}

}  // namespace vt
