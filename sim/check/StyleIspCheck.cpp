/*
 * Fits a style to the simulated ISP through the library's doDnaStyle() and reports what that
 * changes or leaves unusable. ispRanges() asks the ISP for its commands and allowed values. For
 * each of them adaptLocated() records the matching elements with collect(), lets doDnaStyle() work
 * on the tree, and has reportElement() compare record and result. The record must be taken first,
 * because the old values and dropped choices cannot be read from the tree afterwards.
 */
#include "StyleIspCheck.h"

#include <algorithm>
#include <string>

#include "KeyCatalog.h"
#include "LocatedXml.h"
#include "SensorDnaStyle.h"
#include "StyleParams.h"

namespace vtsim {

namespace {

// A negative count becomes 0 and one that is too large becomes p_nMax, so the loops over the ISP's
// fixed arrays stay inside them.
int boundedCount(int32_t p_nCount, int p_nMax) { return std::clamp<int32_t>(p_nCount, 0, p_nMax); }

// A choice as it stood before the ISP's ranges were applied.
struct Choice {
    // A copied place, not a pointer to the item, because the item may be gone once the style has
    // been fitted.
    Where stWhere;
    long nIndex;
    std::string strName;
};

// pElement points into the live tree and is read again after the fitting; the other members are
// values from before it.
struct Adapted {
    TiXmlElement* pElement;
    bool bValue;
    long nValue;
    std::vector<Choice> vecChoices;
};

// The elements doDnaStyle adapts for p_nCmd below p_pElement: every
// element with that id, not looking inside one that has it.
void collect(TiXmlElement* p_pElement, int32_t p_nCmd, std::vector<Adapted>& p_vecFound)
{
    if (p_pElement == nullptr)
        return;
    // The attribute is tested for first, so an element without an id cannot match through whatever
    // number libraryNumber() gives for it.
    if (p_pElement->Attribute("id") == nullptr || libraryNumber(p_pElement, "id") != p_nCmd) {
        for (TiXmlElement* pChild = p_pElement->FirstChildElement(); pChild != nullptr;
             pChild = pChild->NextSiblingElement())
            collect(pChild, p_nCmd, p_vecFound);
        return;
    }
    // bValue keeps a missing value apart from a number, so reportElement() does not blame the
    // style for a value it never gave.
    Adapted stFound{
        p_pElement, p_pElement->Attribute("value") != nullptr, libraryNumber(p_pElement, "value"), {}};
    for (const TiXmlElement* pItem : choiceItems(p_pElement)) {
        const char* pszName = pItem->Attribute("name");
        stFound.vecChoices.push_back({whereOf(pItem), libraryNumber(pItem, "index"), pszName ? pszName : ""});
    }
    p_vecFound.push_back(stFound);
}

bool sameWhere(const Where& a, const Where& b)
{
    return a.strFile == b.strFile && a.nLine == b.nLine && a.nColumn == b.nColumn;
}

bool allowed(const IspRange& p_stRange, long p_nValue)
{
    // An empty list allows nothing, so every value of such a command counts as refused.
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
    if (p_pElement->Attribute("min") == nullptr || p_pElement->Attribute("max") == nullptr)
        return false;
    // For 0..1000 the loop ends at 64 at the latest: it has then tried 65 different values, and 64
    // allowed ones cannot cover them all. With min above max it does not run, and nothing is
    // reported.
    long nMin = libraryNumber(p_pElement, "min"), nMax = libraryNumber(p_pElement, "max");
    p_strRange = std::to_string(nMin) + ".." + std::to_string(nMax);
    // Past the ISP's 64 values some value in the range is not among them.
    for (long n = nMin; n <= nMax && n - nMin <= IA_DYNAMIC_ITEMS_MAX; ++n)
        if (!allowed(p_stRange, n))
            return true;
    return false;
}

// Gives a warning for each dropped choice and at most one error: no choice left, else a refused
// factory value, else a slider range the ISP does not cover. The order keeps one cause from being
// reported several times.
void reportElement(const Adapted& p_stBefore, const IspRange& p_stRange, const KeyCatalog& p_objKeys,
                   CheckReport& p_objReport)
{
    const TiXmlElement* pElement = p_stBefore.pElement;
    std::string strLabel = p_objKeys.label(static_cast<u32>(p_stRange.nCmd));
    std::vector<TiXmlElement*> vecLeft = choiceItems(pElement);
    auto isLeft = [&](const Choice& c) {
        // Choices are matched by place, since two of them could share an index or a name.
        return std::any_of(vecLeft.begin(), vecLeft.end(),
                           [&](const TiXmlElement* pItem) { return sameWhere(whereOf(pItem), c.stWhere); });
    };
    for (const Choice& stChoice : p_stBefore.vecChoices)
        if (!isLeft(stChoice))
            p_objReport.warning(stChoice.stWhere,
                                "the ISP drops choice " + std::to_string(stChoice.nIndex) +
                                    (stChoice.strName.empty() ? "" : " (" + stChoice.strName + ")") + " of " +
                                    strLabel);
    // Read from the fitted tree, so this is the value in use now, while p_stBefore.nValue is the
    // one the style gave.
    long nUsed = libraryNumber(pElement, "value");
    std::string strRange;
    if (!p_stBefore.vecChoices.empty() && vecLeft.empty()) {
        p_objReport.error(whereOf(pElement), "the ISP allows none of the choices of " + strLabel + " (" +
                                                 allowedText(p_stRange) + ")");
    } else if (p_stBefore.bValue && !allowed(p_stRange, p_stBefore.nValue)) {
        // vecLeft can be empty here only if the element had no choices to begin with, as the first
        // case took the others; then there is no list the value could be missing from. With
        // choices 1 and 2 left and a value of 3 in use, the message adds that it is not one of
        // them.
        bool bOffered =
            vecLeft.empty() || std::any_of(vecLeft.begin(), vecLeft.end(), [&](const TiXmlElement* p) {
                return libraryNumber(p, "index") == nUsed;
            });
        p_objReport.error(whereOf(pElement, "value"),
                          "factory value " + std::to_string(p_stBefore.nValue) + " of " + strLabel +
                              " is not allowed by the ISP (" + allowedText(p_stRange) +
                              "): the camera uses " + std::to_string(nUsed) +
                              (bOffered ? "" : ", which is not one of its choices"));
    } else if (p_stBefore.vecChoices.empty() && rangeBeyondIsp(pElement, p_stRange, strRange)) {
        // Only elements without choices get here, and their value is either missing or allowed;
        // the range alone is at fault.
        p_objReport.error(whereOf(pElement, "min"), "range " + strRange + " of " + strLabel +
                                                        " holds values the ISP does not allow (" +
                                                        allowedText(p_stRange) + ")");
    }
}

// The child without "index" that makes doDnaStyle give up.
const TiXmlElement* unindexedChild(const std::vector<Adapted>& p_vecFound)
{
    // Returns the first such child in the order collect() found the elements, or nullptr when
    // every child has an index.
    for (const Adapted& stFound : p_vecFound)
        for (const TiXmlElement* pChild = stFound.pElement->FirstChildElement(); pChild != nullptr;
             pChild = pChild->NextSiblingElement())
            if (pChild->Attribute("index") == nullptr)
                return pChild;
    return nullptr;
}

}  // namespace

std::vector<IspRange> ispRanges()
{
    ia_dynamic_params_cmds_st stList{};
    std::vector<IspRange> vecRanges;
    // Without a command list the result is empty, and adaptLocated() then leaves the style as it
    // is.
    if (ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &stList) != 0)
        return vecRanges;
    for (int i = 0; i < boundedCount(stList.cmd_cnt, IA_DYNAMIC_CMDS_MAX); ++i) {
        IspRange stRange;
        stRange.nCmd = stList.cmd_list[i];
        ia_ioctrl(static_cast<ia_cmd_e>(stRange.nCmd), IA_CMD_OPT_GET_PARAM_RNAGE, &stRange.stAttr);
        for (int j = 0; j < boundedCount(stRange.stAttr.items_cnt, IA_DYNAMIC_ITEMS_MAX); ++j)
            stRange.vecAllowed.push_back(stRange.stAttr.item[j]);
        vecRanges.push_back(stRange);
    }
    return vecRanges;
}

void adaptLocated(TiXmlDocument& p_objStyle, const std::vector<IspRange>& p_vecRanges,
                  const KeyCatalog& p_objKeys, CheckReport& p_objReport)
{
    TiXmlElement* pRoot = p_objStyle.RootElement();
    for (const IspRange& stRange : p_vecRanges) {
        // The style's own default stays where the ISP allows it.
        int nStyleValue = 0;
        getDnaValbyCmdId(pRoot, stRange.nCmd, nStyleValue);
        // Works on a copy, as the default is set per style and the same ranges serve the camera
        // and the dome pair.
        ia_dynamic_params_attr_st stAttr = stRange.stAttr;
        // With an ISP default of 50, a style value of 60 that is allowed replaces it; one of 300
        // that is not allowed leaves the 50.
        if (allowed(stRange, nStyleValue))
            stAttr.param_dft = nStyleValue;

        std::vector<Adapted> vecFound;
        collect(pRoot, stRange.nCmd, vecFound);
        // A failure does not skip the comparison below, since elements may have been changed
        // before the library gave up.
        if (doDnaStyle(pRoot, stRange.nCmd, &stAttr) != 0) {
            const TiXmlElement* pChild = unindexedChild(vecFound);
            p_objReport.error(whereOf(pChild),
                              std::string("child <") + (pChild ? pChild->Value() : "") + "> of " +
                                  p_objKeys.label(static_cast<u32>(stRange.nCmd)) +
                                  " has no index: the library stops fitting it to the ISP here");
        }
        // The recorded element pointers are followed again here, so the elements themselves,
        // unlike their choices, must still be in the tree after doDnaStyle().
        for (const Adapted& stFound : vecFound)
            reportElement(stFound, stRange, p_objKeys, p_objReport);
    }
}

}  // namespace vtsim
