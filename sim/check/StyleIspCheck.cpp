/*
 * Runs the library's adaptation on the merged style and turns what it tells on the way into
 * findings. The adaptation edits the tree in place, so what an element held is noted before the
 * change and compared with what is left after it. That rests on the order of the calls: a
 * command's range first, then for an element its start, the choices it loses, and its end. Each
 * finding is reported during the run, so nothing is left to gather afterwards.
 */
#include "StyleIspCheck.h"

#include <algorithm>
#include <string>

#include "KeyCatalog.h"
#include "LocatedXml.h"
#include "StyleRules.h"
#include "StyleParams.h"

namespace vtsim {

namespace {

// A choice as it stood before the ISP's ranges were applied.
struct Choice {
    // Place, index and name are copied out, so the warning can still be written once the choice
    // has left the tree.
    Where stWhere;
    long nIndex;
    std::string strName;
};

// A missing name becomes an empty string, and the warning then leaves out the brackets for it.
Choice choiceOf(const TiXmlElement* p_pItem)
{
    const char* pszName = p_pItem->Attribute("name");
    return {whereOf(p_pItem), libraryNumber(p_pItem, "index"), pszName ? pszName : ""};
}

// One command's range, as the adaptation uses it.
struct IspRange {
    int32_t nCmd = 0;
    // Single values, not a pair of bounds: with 1, 2 and 4 listed, 3 is refused.
    std::vector<int64_t> vecAllowed;
};

// An empty list allows nothing, so every value is refused.
bool allowed(const IspRange& p_stRange, long p_nValue)
{
    return std::find(p_stRange.vecAllowed.begin(), p_stRange.vecAllowed.end(), p_nValue) !=
           p_stRange.vecAllowed.end();
}

std::string allowedText(const IspRange& p_stRange)
{
    return p_stRange.vecAllowed.empty() ? "it allows no value"
                                        : "it allows " + listValues(p_stRange.vecAllowed);
}

// The first value of the element's slider range the ISP does not allow.
bool rangeBeyondIsp(const TiXmlElement* p_pElement, const IspRange& p_stRange, std::string& p_strRange)
{
    // A slider needs both bounds; with either one missing there is no range to compare.
    if (p_pElement->Attribute("min") == nullptr || p_pElement->Attribute("max") == nullptr)
        return false;
    // With min 0, max 100 and an ISP that allows 0 to 63, the loop ends at 64, the first value it
    // does not find.
    long nMin = libraryNumber(p_pElement, "min"), nMax = libraryNumber(p_pElement, "max");
    p_strRange = std::to_string(nMin) + ".." + std::to_string(nMax);
    // Past the ISP's 64 values some value in the range is not among them.
    for (long n = nMin; n <= nMax && n - nMin <= IA_DYNAMIC_ITEMS_MAX; ++n)
        if (!allowed(p_stRange, n))
            return true;
    // Also reached when min is above max: the loop then has no value to test.
    return false;
}

// What the library's adaptation tells, as findings at the places of the
// elements it adapts. The elements of one command never lie inside each
// other, so one is adapted at a time.
class AdaptFindings : public DnaStyleReport {
public:
    AdaptFindings(const KeyCatalog& p_objKeys, CheckReport& p_objReport)
        : m_objKeys(p_objKeys), m_objReport(p_objReport)
    {
    }

    // The values are copied because each later call for this command tests against them.
    void range(int p_nCmd, const int32_t* p_pAllowed, int p_nAllowed, int) override
    {
        m_stRange.nCmd = p_nCmd;
        m_stRange.vecAllowed.assign(p_pAllowed, p_pAllowed + p_nAllowed);
    }

    // Must run while the element is still unchanged; it also clears the choices dropped from the
    // element before.
    void adapting(const TiXmlElement* p_pElement) override
    {
        m_bValue = p_pElement->Attribute("value") != nullptr;
        m_nValue = libraryNumber(p_pElement, "value");
        // Noted now, because an empty list afterwards could mean a slider or a list that lost
        // every choice.
        m_bChoices = !choiceItems(p_pElement).empty();
        m_vecDropped.clear();
    }

    void dropping(const TiXmlElement*, const TiXmlElement* p_pChoice) override
    {
        m_vecDropped.push_back(choiceOf(p_pChoice));
    }

    void adapted(const TiXmlElement* p_pElement) override { reportElement(p_pElement); }

    void unindexed(const TiXmlElement* p_pElement, const TiXmlElement* p_pChild) override
    {
        m_objReport.error(whereOf(p_pChild),
                          std::string("child <") + p_pChild->Value() + "> of " + label() +
                              " has no index: the library stops fitting it to the ISP here");
        // Choices dropped before this child are still reported, and the value is judged against
        // the choices left.
        reportElement(p_pElement);
    }

    // Notes the state and reports in one go, so no choice counts as dropped and the value noted is
    // also the value used.
    void missed(const TiXmlElement* p_pElement) override
    {
        adapting(p_pElement);
        reportElement(p_pElement);
    }

private:
    std::string label() const { return m_objKeys.label(static_cast<u32>(m_stRange.nCmd)); }

    // Warns of every dropped choice, then gives at most one error, the gravest first: no choice
    // left, factory value refused, slider range too wide.
    void reportElement(const TiXmlElement* p_pElement)
    {
        for (const Choice& stChoice : m_vecDropped)
            m_objReport.warning(stChoice.stWhere,
                                "the ISP drops choice " + std::to_string(stChoice.nIndex) +
                                    (stChoice.strName.empty() ? "" : " (" + stChoice.strName + ")") + " of " +
                                    label());
        std::vector<TiXmlElement*> vecLeft = choiceItems(p_pElement);
        // The value after the adaptation; m_nValue still holds the one from before.
        long nUsed = libraryNumber(p_pElement, "value");
        std::string strRange;
        if (m_bChoices && vecLeft.empty()) {
            m_objReport.error(whereOf(p_pElement), "the ISP allows none of the choices of " + label() + " (" +
                                                       allowedText(m_stRange) + ")");
        } else if (m_bValue && !allowed(m_stRange, m_nValue)) {
            // An empty list here means a slider, as a list that lost every choice was caught
            // above. If 5 is refused, the value becomes 1 and only choices 2 and 4 are left, the
            // message adds that 1 is not one of them.
            bool bOffered =
                vecLeft.empty() || std::any_of(vecLeft.begin(), vecLeft.end(), [&](const TiXmlElement* p) {
                    return libraryNumber(p, "index") == nUsed;
                });
            m_objReport.error(whereOf(p_pElement, "value"),
                              "factory value " + std::to_string(m_nValue) + " of " + label() +
                                  " is not allowed by the ISP (" + allowedText(m_stRange) +
                                  "): the camera uses " + std::to_string(nUsed) +
                                  (bOffered ? "" : ", which is not one of its choices"));
        } else if (!m_bChoices && rangeBeyondIsp(p_pElement, m_stRange, strRange)) {
            m_objReport.error(whereOf(p_pElement, "min"), "range " + strRange + " of " + label() +
                                                              " holds values the ISP does not allow (" +
                                                              allowedText(m_stRange) + ")");
        }
    }

    const KeyCatalog& m_objKeys;
    CheckReport& m_objReport;
    // Set by range() and kept until the next command's range comes.
    IspRange m_stRange;
    // The element being adapted, as it stood before.
    bool m_bValue = false;
    // Means something only while m_bValue is true.
    long m_nValue = 0;
    bool m_bChoices = false;
    std::vector<Choice> m_vecDropped;
};

}  // namespace

void adaptLocated(TiXmlDocument& p_objStyle, const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    AdaptFindings objFindings(p_objKeys, p_objReport);
    adaptToIsp(p_objStyle.RootElement(), dynamicCommands(), &objFindings);
}

}  // namespace vtsim
