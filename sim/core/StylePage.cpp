#include "StylePage.h"

#include <climits>
#include <cstring>

#include <tinyxml.h>

#include "TextParse.h"

namespace vtsim {

namespace {

// The attributes a control is made of; the rest are passed on as written.
const char* const kControlAttributes[] = {"id", "value", "name", "type", "unit", "min", "max"};

bool numberOf(const TiXmlElement* p_pElement, const char* p_pszName, int64_t& p_nValue)
{
    const char* pszText = p_pElement->Attribute(p_pszName);
    return pszText != nullptr && parseInteger(pszText, INT32_MIN, UINT32_MAX, p_nValue);
}

std::string textOf(const TiXmlElement* p_pElement, const char* p_pszName)
{
    const char* pszText = p_pElement->Attribute(p_pszName);
    return pszText != nullptr ? pszText : "";
}

bool isControlAttribute(const char* p_pszName)
{
    for (const char* pszKnown : kControlAttributes)
        if (strcmp(pszKnown, p_pszName) == 0)
            return true;
    return false;
}

PageControl controlOf(const TiXmlElement* p_pElement)
{
    PageControl stControl;
    stControl.strElement = p_pElement->Value();
    stControl.strName = textOf(p_pElement, "name");
    stControl.strType = textOf(p_pElement, "type");
    stControl.strUnit = textOf(p_pElement, "unit");
    int64_t nKey = 0, nValue = 0;
    stControl.bParameter = numberOf(p_pElement, "id", nKey) && numberOf(p_pElement, "value", nValue);
    stControl.nKey = static_cast<u32>(nKey);
    stControl.nFactory = static_cast<int32_t>(nValue);
    stControl.bRange =
        numberOf(p_pElement, "min", stControl.nMin) && numberOf(p_pElement, "max", stControl.nMax);
    for (const TiXmlAttribute* pAttr = p_pElement->FirstAttribute(); pAttr; pAttr = pAttr->Next())
        if (!isControlAttribute(pAttr->Name()))
            stControl.attributes.emplace_back(pAttr->Name(), pAttr->Value());
    for (const TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild;
         pChild = pChild->NextSiblingElement()) {
        int64_t nIndex = 0;
        if (numberOf(pChild, "index", nIndex))
            stControl.items.push_back({static_cast<int32_t>(nIndex), textOf(pChild, "name")});
    }
    return stControl;
}

// The element itself: a parameter of the factory list, if it is one, and
// a control of the tab whose list p_pShown is (null: shown on no tab).
void collect(const TiXmlElement* p_pElement, std::vector<PageControl>* p_pShown, StylePage& p_stPage)
{
    PageControl stControl = controlOf(p_pElement);
    if (stControl.bParameter)
        p_stPage.parameters.push_back(stControl);
    if (p_pShown != nullptr)
        p_pShown->push_back(std::move(stControl));
}

// The elements inside p_pParent, depth first, an element before its
// children, as the factory list is built. A parameter's choice items are
// part of it, not controls, and neither is anything inside them.
void collectInside(const TiXmlElement* p_pParent, std::vector<PageControl>* p_pShown, StylePage& p_stPage)
{
    for (const TiXmlElement* pElement = p_pParent->FirstChildElement(); pElement;
         pElement = pElement->NextSiblingElement()) {
        bool bItem = pElement->Attribute("index") != nullptr && pElement->Attribute("id") == nullptr;
        std::vector<PageControl>* pShown = bItem ? nullptr : p_pShown;
        collect(pElement, pShown, p_stPage);
        collectInside(pElement, pShown, p_stPage);
    }
}

}  // namespace

bool parseStylePage(const std::string& p_strStyle, StylePage& p_stPage)
{
    TiXmlDocument objDoc;
    objDoc.Parse(p_strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (objDoc.Error() || objDoc.RootElement() == nullptr)
        return false;
    p_stPage = StylePage();
    const TiXmlElement* pRoot = objDoc.RootElement();
    collect(pRoot, nullptr, p_stPage);
    for (const TiXmlElement* pTab = pRoot->FirstChildElement(); pTab; pTab = pTab->NextSiblingElement()) {
        PageTab stTab;
        stTab.strKey = textOf(pTab, "key");
        stTab.strName = textOf(pTab, "name");
        collect(pTab, nullptr, p_stPage);
        collectInside(pTab, &stTab.controls, p_stPage);
        p_stPage.tabs.push_back(std::move(stTab));
    }
    return true;
}

}  // namespace vtsim
