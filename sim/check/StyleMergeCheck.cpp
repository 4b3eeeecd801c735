/*
 * Checks the diversity rules twice: first their shape, whatever the module, then their effect, by
 * running the library's merge for one module and listening to it. During the merge the keys on the
 * page are compared before and after each applied operation, which shows what that operation took
 * away. Once the merge is done, these losses are set against the final page, so that only keys
 * still missing are reported. The merge findings pass over operations whose rule does not apply
 * and count on the shape check to report them.
 */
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
#include "StyleRules.h"
#include "sensor.h"

namespace vtsim {

namespace {

// A condition compares this much of its detail field.
constexpr size_t kComparedChars = SNS_STYLE_CONDITION_VALUE_SIZE - 1;

// Why the merge passes the operation by; empty for one it applies.
std::string operationFault(const TiXmlElement* p_pOperation)
{
    std::string strTag = std::string("<") + p_pOperation->Value() + ">";
    // The rule comes from the operation's name, its tab_key and its first child, the same three
    // that bringsTab passes, so the two cannot disagree.
    switch (tabRuleOf(p_pOperation->Value(), p_pOperation->Attribute("tab_key"),
                      p_pOperation->FirstChildElement())) {
    case TabRule::unknownOperation:
        return "unknown operation " + strTag + ": the merge knows Modify, AddAfter and Delete";
    case TabRule::noTabKey: return strTag + " has no tab_key: the merge skips it";
    case TabRule::noContent: return strTag + " holds no tab: the merge skips it";
    // The rules left over are the ones the merge applies.
    default: return std::string();
    }
}

// The inner call passes a TabRule and so reaches the function of the same name for rules, not this
// one.
bool bringsTab(const TiXmlElement* p_pOperation)
{
    return bringsTab(tabRuleOf(p_pOperation->Value(), p_pOperation->Attribute("tab_key"),
                               p_pOperation->FirstChildElement()));
}

// The operation must have a tab_key, since a null one cannot be joined to a string. checkDiversity
// comes here only after operationFault found nothing, MergeFindings only for a rule that applies.
std::string noTabText(const TiXmlElement* p_pOperation)
{
    return std::string("tab_key '") + p_pOperation->Attribute("tab_key") +
           "' names no tab of the style: the operation changes nothing";
}

void checkComparedFields(const TiXmlElement* p_pGroup, const MergeModule& p_stModule,
                         CheckReport& p_objReport)
{
    // The attributes of a group are its conditions, each named after a field of the module's
    // detail text.
    for (const TiXmlAttribute* pCondition = p_pGroup->FirstAttribute(); pCondition != nullptr;
         pCondition = pCondition->Next()) {
        // The length is measured on this copy, so the buffer must hold more than kComparedChars
        // characters, or no field could be found too long.
        char szValue[SNS_MODULE_DETAIL_SIZE] = {0};
        // A field that cannot be read is passed over, and so is one of exactly kComparedChars
        // characters, which is still compared whole.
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

// Ids the catalog does not know are left out, which lets keyList look up each key without a null
// test. An id used twice counts once.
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

// Every key must be in the catalog, as byKey is used here unchecked; the callers pass keys from
// keysOnPage or from the catalog itself.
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
    // Keys already charged to an operation, so that each is reported once.
    std::set<u32> setBlamed;
    // Read from the last operation back. If the first operation removes a key, the second brings
    // it back and the third removes it again, the third is reached first and gets the blame, and
    // the first stays silent about it.
    for (auto it = p_vecTaken.rbegin(); it != p_vecTaken.rend(); ++it) {
        std::vector<u32> vecHidden;
        // A key that is on the final page is skipped before the insert, so it is never marked as
        // blamed; the insert succeeds only the first time a key is met.
        for (u32 nKey : it->second)
            if (setShown.count(nKey) == 0 && setBlamed.insert(nKey).second)
                vecHidden.push_back(nKey);
        if (!vecHidden.empty())
            p_objReport.warning(whereOf(it->first),
                                "the operation hides " + keyCount(vecHidden.size()) +
                                    " from every scheme: " + keyList(vecHidden, p_objKeys));
    }
    // What is left is neither on the final page nor charged to an operation above, so a key is
    // reported there or here, not in both places.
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
    StyleRuleCount stCount = countStyleRules(p_objDiversity.RootElement());
    if (stCount.fits())
        return true;
    // The totals belong to no single rule, so the error names the file alone.
    p_objReport.error({p_strPath}, std::to_string(stCount.nConditions) + " conditions and " +
                                       std::to_string(stCount.nOperations) + " operations, more than the " +
                                       std::to_string(SNS_STYLE_CONDITIONS_MAX) + " and " +
                                       std::to_string(SNS_STYLE_OPERATIONS_MAX) +
                                       " the library applies: the camera uses the style without these rules");
    return false;
}

// Collects every known tab key first and looks at the operations after that, so an operation may
// name a tab that a later one brings. Whether the tab is there at the right moment shows only in
// the merge, through MergeFindings.
void checkDiversity(const TiXmlDocument& p_objDiversity, const TiXmlElement* p_pStyleRoot,
                    const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    // The rule groups are siblings at the top level of the document, so the root element is simply
    // the first of them.
    const TiXmlElement* pFirst = p_objDiversity.RootElement();
    std::set<std::string> setTabs;
    for (const TiXmlElement* pTab = p_pStyleRoot != nullptr ? p_pStyleRoot->FirstChildElement() : nullptr;
         pTab != nullptr; pTab = pTab->NextSiblingElement())
        if (pTab->Attribute("key") != nullptr)
            setTabs.insert(pTab->Attribute("key"));
    // operationFault is asked first: an operation that brings a tab and has no fault has a first
    // child, which the last test reads.
    for (const TiXmlElement* pGroup = pFirst; pGroup != nullptr; pGroup = pGroup->NextSiblingElement())
        for (const TiXmlElement* pOp = pGroup->FirstChildElement(); pOp != nullptr;
             pOp = pOp->NextSiblingElement())
            if (operationFault(pOp).empty() && bringsTab(pOp) &&
                pOp->FirstChildElement()->Attribute("key") != nullptr)
                setTabs.insert(pOp->FirstChildElement()->Attribute("key"));

    for (const TiXmlElement* pGroup = pFirst; pGroup != nullptr; pGroup = pGroup->NextSiblingElement()) {
        std::string strTag = std::string("<") + pGroup->Value() + ">";
        // This and the next test are independent: a group with neither condition nor operation
        // gets both findings.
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
                // The tests below use tab_key and the first child, which a faulty operation may
                // lack; a null tab_key could not be looked up in the set.
                continue;
            }
            // Without a style, a tab_key that names one of its tabs could not be told from a wrong
            // one.
            if (p_pStyleRoot != nullptr && setTabs.count(pOp->Attribute("tab_key")) == 0)
                p_objReport.error(whereOf(pOp, "tab_key"), noTabText(pOp));
            if (bringsTab(pOp))
                checkParameters(const_cast<TiXmlElement*>(pOp->FirstChildElement()), p_objKeys, p_objReport);
        }
    }
}

namespace {

// What the library's merge tells of each operation, as findings: an
// operation that finds no tab, and the keys each one takes off the page.
class MergeFindings : public StyleMergeReport {
public:
    // Build it before the merge starts: the keys on the page at that moment are what the first
    // operation is compared with.
    MergeFindings(TiXmlDocument& p_objStyle, const KeyCatalog& p_objKeys, CheckReport& p_objReport)
        : m_objStyle(p_objStyle), m_objKeys(p_objKeys), m_objReport(p_objReport),
          m_setShown(keysOnPage(p_objStyle.RootElement(), p_objKeys))
    {
    }

    // The operations that passed their rule by are reported with the
    // diversity document's shape (checkDiversity).
    void operation(const TiXmlElement* p_pOperation, TabRule p_eRule, TabOutcome p_eOutcome) override
    {
        if (!appliesTab(p_eRule))
            return;
        // The rule was in order but the merge did not carry it out. The last set of keys is kept
        // as the base for the next operation.
        if (p_eOutcome != TabOutcome::applied) {
            m_objReport.error(whereOf(p_pOperation, "tab_key"), noTabText(p_pOperation));
            return;
        }
        // With A, B and C on the page before and A, C and D after, B is recorded as taken and D
        // joins the set for the next comparison.
        std::set<u32> setAfter = keysOnPage(m_objStyle.RootElement(), m_objKeys);
        std::set<u32> setTaken;
        for (u32 nKey : m_setShown)
            if (setAfter.count(nKey) == 0)
                setTaken.insert(nKey);
        // Recorded even when nothing was taken; reportHiddenKeys stays silent on an empty set.
        m_vecTaken.emplace_back(p_pOperation, setTaken);
        m_setShown = setAfter;
        if (m_pFirstTab == nullptr && bringsTab(p_eRule))
            m_pFirstTab = p_pOperation;
    }

    const TiXmlElement* firstTab() const { return m_pFirstTab; }
    const std::vector<std::pair<const TiXmlElement*, std::set<u32>>>& taken() const { return m_vecTaken; }

private:
    // The document the merge is working on, so reading it in operation() shows the page as changed
    // so far.
    TiXmlDocument& m_objStyle;
    const KeyCatalog& m_objKeys;
    CheckReport& m_objReport;
    std::set<u32> m_setShown;  // the keys on the page so far
    // Kept in the order of the merge, which the backward walk in reportHiddenKeys relies on. The
    // pointers lead into the diversity document, which must live as long.
    std::vector<std::pair<const TiXmlElement*, std::set<u32>>> m_vecTaken;
    const TiXmlElement* m_pFirstTab = nullptr;
};

}  // namespace

LocatedMerge mergeLocated(TiXmlDocument& p_objStyle, const TiXmlDocument& p_objDiversity,
                          const MergeModule& p_stModule, const KeyCatalog& p_objKeys,
                          CheckReport& p_objReport)
{
    // Looks at every group, including those whose conditions this module does not meet.
    for (const TiXmlElement* pGroup = p_objDiversity.RootElement(); pGroup != nullptr;
         pGroup = pGroup->NextSiblingElement())
        checkComparedFields(pGroup, p_stModule, p_objReport);
    MergeFindings objFindings(p_objStyle, p_objKeys, p_objReport);
    LocatedMerge stMerge;
    stMerge.stResult =
        mergeStyleDocuments(p_objStyle, p_objDiversity, p_stModule.strDetail.c_str(), &objFindings);
    // Only now is the page final: a key taken off by one operation may have come back with a later
    // one.
    reportHiddenKeys(p_objStyle.RootElement(), objFindings.taken(), p_objKeys, p_objReport);
    // Points into p_objDiversity, so the result must not be used after that document is gone.
    stMerge.pFirstTab = objFindings.firstTab();
    return stMerge;
}

}  // namespace vtsim
