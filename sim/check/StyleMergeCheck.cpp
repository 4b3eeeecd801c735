#include "StyleMergeCheck.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "KeyCatalog.h"
#include "LocatedXml.h"
#include "SensorFile.h"
#include "SensorStyle.h"
#include "StyleParams.h"
#include "sensor.h"

namespace vtsim {

namespace {

// mergeStyle reads a detail field into 10 bytes: 9 characters and the NUL.
constexpr size_t kComparedChars = 9;

bool isOperation(const char* p_pszName)
{
    return strcmp(p_pszName, "Modify") == 0 || strcmp(p_pszName, "AddAfter") == 0 ||
           strcmp(p_pszName, "Delete") == 0;
}

bool bringsTab(const char* p_pszName) { return strcmp(p_pszName, "Delete") != 0; }

// Why the merge passes the operation by; empty for one it applies.
std::string operationFault(const TiXmlElement* p_pOperation)
{
    std::string strTag = std::string("<") + p_pOperation->Value() + ">";
    if (!isOperation(p_pOperation->Value()))
        return "unknown operation " + strTag + ": the merge knows Modify, AddAfter and Delete";
    if (p_pOperation->Attribute("tab_key") == nullptr)
        return strTag + " has no tab_key: the merge skips it";
    if (bringsTab(p_pOperation->Value()) && p_pOperation->FirstChildElement() == nullptr)
        return strTag + " holds no tab: the merge skips it";
    return std::string();
}

std::string noTabText(const TiXmlElement* p_pOperation)
{
    return std::string("tab_key '") + p_pOperation->Attribute("tab_key") +
           "' names no tab of the style: the operation changes nothing";
}

bool hasTab(const TiXmlElement* p_pRoot, const char* p_pszKey)
{
    for (const TiXmlElement* pTab = p_pRoot != nullptr ? p_pRoot->FirstChildElement() : nullptr;
         pTab != nullptr; pTab = pTab->NextSiblingElement()) {
        const char* pszKey = pTab->Attribute("key");
        if (pszKey != nullptr && strcmp(pszKey, p_pszKey) == 0)
            return true;
    }
    return false;
}

// As mergeStyle decides it: one condition whose field the detail has, cut
// to 10 bytes, found inside the condition's value.
bool selects(const TiXmlElement* p_pGroup, const std::string& p_strDetail)
{
    for (const TiXmlAttribute* pCondition = p_pGroup->FirstAttribute(); pCondition != nullptr;
         pCondition = pCondition->Next()) {
        char szValue[kComparedChars + 1] = {0};
        if (getDetailFieldToStr(p_strDetail.c_str(), pCondition->Name(), szValue, sizeof(szValue)) == 0 &&
            strstr(pCondition->Value(), szValue) != nullptr)
            return true;
    }
    return false;
}

void checkComparedFields(const TiXmlElement* p_pGroup, const MergeModule& p_stModule,
                         CheckReport& p_objReport)
{
    for (const TiXmlAttribute* pCondition = p_pGroup->FirstAttribute(); pCondition != nullptr;
         pCondition = pCondition->Next()) {
        char szValue[SNS_MODULE_DETAIL_SIZE] = {0};
        if (getDetailFieldToStr(p_stModule.strDetail.c_str(), pCondition->Name(), szValue, sizeof(szValue)) !=
                0 ||
            strlen(szValue) <= kComparedChars)
            continue;
        p_objReport.warning(p_stModule.stDetail, std::string("field ") + pCondition->Name() + "=" + szValue +
                                                     ") has " + std::to_string(strlen(szValue)) +
                                                     " characters; the style merge compares its first " +
                                                     std::to_string(kComparedChars));
    }
}

std::set<u32> keysOnPage(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys)
{
    std::set<u32> setKeys;
    for (const TiXmlElement* pParam : styleParameters(p_pRoot)) {
        u32 nKey = static_cast<u32>(libraryNumber(pParam, "id"));
        if (p_objKeys.byKey(nKey) != nullptr)
            setKeys.insert(nKey);
    }
    return setKeys;
}

std::string keyList(const std::vector<u32>& p_vecKeys, const KeyCatalog& p_objKeys)
{
    std::string strList;
    for (u32 nKey : p_vecKeys)
        strList += (strList.empty() ? "" : ", ") + p_objKeys.byKey(nKey)->strName;
    return strList;
}

std::string keyCount(size_t p_nKeys) { return std::to_string(p_nKeys) + (p_nKeys == 1 ? " key" : " keys"); }

// Keys of the table the merged page lacks: at the operation that took
// each off last, or at the style for those it never had.
void reportHiddenKeys(TiXmlElement* p_pRoot,
                      const std::vector<std::pair<const TiXmlElement*, std::set<u32>>>& p_vecTaken,
                      const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    std::set<u32> setShown = keysOnPage(p_pRoot, p_objKeys);
    std::set<u32> setBlamed;
    for (auto it = p_vecTaken.rbegin(); it != p_vecTaken.rend(); ++it) {
        std::vector<u32> vecHidden;
        for (u32 nKey : it->second)
            if (setShown.count(nKey) == 0 && setBlamed.insert(nKey).second)
                vecHidden.push_back(nKey);
        if (!vecHidden.empty())
            p_objReport.warning(whereOf(it->first),
                                "the operation hides " + keyCount(vecHidden.size()) +
                                    " from every scheme: " + keyList(vecHidden, p_objKeys));
    }
    std::vector<u32> vecNever;
    for (const KeyInfo& stKey : p_objKeys.all())
        if (setShown.count(stKey.nKey) == 0 && setBlamed.count(stKey.nKey) == 0)
            vecNever.push_back(stKey.nKey);
    if (!vecNever.empty())
        p_objReport.warning(whereOf(p_pRoot),
                            "the style holds no parameter for " + keyCount(vecNever.size()) +
                                " of the key-command table: " + keyList(vecNever, p_objKeys));
}

}  // namespace

bool rulesWithinLimits(const TiXmlDocument& p_objDiversity, const std::string& p_strPath,
                       CheckReport& p_objReport)
{
    int nConditions = 0, nOperations = 0;
    for (const TiXmlElement* pGroup = p_objDiversity.RootElement(); pGroup != nullptr;
         pGroup = pGroup->NextSiblingElement()) {
        for (const TiXmlAttribute* pCondition = pGroup->FirstAttribute(); pCondition != nullptr;
             pCondition = pCondition->Next())
            ++nConditions;
        for (const TiXmlElement* pOp = pGroup->FirstChildElement(); pOp != nullptr;
             pOp = pOp->NextSiblingElement())
            ++nOperations;
    }
    if (nConditions <= SNS_STYLE_CONDITIONS_MAX && nOperations <= SNS_STYLE_OPERATIONS_MAX)
        return true;
    p_objReport.error({p_strPath}, std::to_string(nConditions) + " conditions and " +
                                       std::to_string(nOperations) + " operations, more than the " +
                                       std::to_string(SNS_STYLE_CONDITIONS_MAX) + " and " +
                                       std::to_string(SNS_STYLE_OPERATIONS_MAX) +
                                       " the library applies: the camera uses the style without these rules");
    return false;
}

void checkDiversity(const TiXmlDocument& p_objDiversity, const TiXmlElement* p_pStyleRoot,
                    const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    const TiXmlElement* pFirst = p_objDiversity.RootElement();
    std::set<std::string> setTabs;
    for (const TiXmlElement* pTab = p_pStyleRoot != nullptr ? p_pStyleRoot->FirstChildElement() : nullptr;
         pTab != nullptr; pTab = pTab->NextSiblingElement())
        if (pTab->Attribute("key") != nullptr)
            setTabs.insert(pTab->Attribute("key"));
    for (const TiXmlElement* pGroup = pFirst; pGroup != nullptr; pGroup = pGroup->NextSiblingElement())
        for (const TiXmlElement* pOp = pGroup->FirstChildElement(); pOp != nullptr;
             pOp = pOp->NextSiblingElement())
            if (operationFault(pOp).empty() && bringsTab(pOp->Value()) &&
                pOp->FirstChildElement()->Attribute("key") != nullptr)
                setTabs.insert(pOp->FirstChildElement()->Attribute("key"));

    for (const TiXmlElement* pGroup = pFirst; pGroup != nullptr; pGroup = pGroup->NextSiblingElement()) {
        std::string strTag = std::string("<") + pGroup->Value() + ">";
        if (pGroup->FirstAttribute() == nullptr)
            p_objReport.warning(whereOf(pGroup),
                                "rule group " + strTag + " has no condition: it never applies");
        if (pGroup->FirstChildElement() == nullptr)
            p_objReport.error(whereOf(pGroup), "rule group " + strTag + " holds no operation");
        for (const TiXmlElement* pOp = pGroup->FirstChildElement(); pOp != nullptr;
             pOp = pOp->NextSiblingElement()) {
            std::string strFault = operationFault(pOp);
            if (!strFault.empty()) {
                p_objReport.error(whereOf(pOp), strFault);
                continue;
            }
            if (p_pStyleRoot != nullptr && setTabs.count(pOp->Attribute("tab_key")) == 0)
                p_objReport.error(whereOf(pOp, "tab_key"), noTabText(pOp));
            if (bringsTab(pOp->Value()))
                checkParameters(const_cast<TiXmlElement*>(pOp->FirstChildElement()), p_objKeys, p_objReport);
        }
    }
}

const TiXmlElement* mergeLocated(TiXmlDocument& p_objStyle, const TiXmlDocument& p_objDiversity,
                                 const MergeModule& p_stModule, const KeyCatalog& p_objKeys,
                                 CheckReport& p_objReport)
{
    const TiXmlElement* pFirstTab = nullptr;
    std::vector<std::pair<const TiXmlElement*, std::set<u32>>> vecTaken;
    for (const TiXmlElement* pGroup = p_objDiversity.RootElement(); pGroup != nullptr;
         pGroup = pGroup->NextSiblingElement()) {
        checkComparedFields(pGroup, p_stModule, p_objReport);
        if (!selects(pGroup, p_stModule.strDetail))
            continue;
        for (const TiXmlElement* pOp = pGroup->FirstChildElement(); pOp != nullptr;
             pOp = pOp->NextSiblingElement()) {
            bool bApplies = operationFault(pOp).empty();
            if (bApplies && !hasTab(p_objStyle.RootElement(), pOp->Attribute("tab_key"))) {
                p_objReport.error(whereOf(pOp, "tab_key"), noTabText(pOp));
                bApplies = false;
            }
            std::set<u32> setBefore = keysOnPage(p_objStyle.RootElement(), p_objKeys);
            updateStyleTab(&p_objStyle, pOp->Value(), pOp->Attribute("tab_key"), pOp->FirstChildElement());
            if (!bApplies)
                continue;
            std::set<u32> setAfter = keysOnPage(p_objStyle.RootElement(), p_objKeys);
            std::set<u32> setTaken;
            for (u32 nKey : setBefore)
                if (setAfter.count(nKey) == 0)
                    setTaken.insert(nKey);
            vecTaken.emplace_back(pOp, setTaken);
            if (pFirstTab == nullptr && bringsTab(pOp->Value()))
                pFirstTab = pOp;
        }
    }
    reportHiddenKeys(p_objStyle.RootElement(), vecTaken, p_objKeys, p_objReport);
    return pFirstTab;
}

}  // namespace vtsim
