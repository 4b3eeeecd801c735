#include "StylePage.h"

#include <climits>
#include <cstring>

#include <tinyxml.h>

#include "SensorKeys.h"
#include "TextParse.h"

namespace vtsim {

namespace {

const OffsetLimits kOffsets[] = {
    {KEY_CAP_OFF_ADJ_H_CUR, KEY_CAP_OFF_ADJ_H_MIN, KEY_CAP_OFF_ADJ_H_MAX, KEY_CAP_OFF_ADJ_STEP},
    {KEY_CAP_OFF_ADJ_V_CUR, KEY_CAP_OFF_ADJ_V_MIN, KEY_CAP_OFF_ADJ_V_MAX, KEY_CAP_OFF_ADJ_STEP},
};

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

// Depth first, an element before its children, as the factory list is
// built; a parameter's choice items are part of it, not controls.
void collect(const TiXmlElement* p_pParent, std::vector<PageControl>& p_vecControls)
{
    for (const TiXmlElement* pElement = p_pParent->FirstChildElement(); pElement;
         pElement = pElement->NextSiblingElement()) {
        if (pElement->Attribute("index") != nullptr && pElement->Attribute("id") == nullptr)
            continue;
        p_vecControls.push_back(controlOf(pElement));
        collect(pElement, p_vecControls);
    }
}

}  // namespace

bool parseStylePage(const std::string& p_strStyle, std::vector<PageTab>& p_vecTabs)
{
    TiXmlDocument objDoc;
    objDoc.Parse(p_strStyle.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (objDoc.Error() || objDoc.RootElement() == nullptr)
        return false;
    p_vecTabs.clear();
    for (const TiXmlElement* pTab = objDoc.RootElement()->FirstChildElement(); pTab;
         pTab = pTab->NextSiblingElement()) {
        PageTab stTab;
        stTab.strKey = textOf(pTab, "key");
        stTab.strName = textOf(pTab, "name");
        collect(pTab, stTab.controls);
        p_vecTabs.push_back(std::move(stTab));
    }
    return true;
}

const OffsetLimits* offsetLimits(u32 p_nKey)
{
    for (const OffsetLimits& stOffset : kOffsets)
        if (stOffset.nKey == p_nKey)
            return &stOffset;
    return nullptr;
}

}  // namespace vtsim
