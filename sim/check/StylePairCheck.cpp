/*
 * Takes a style and its diversity rules through reading, parsing, checking, the merge for one
 * unit's module and the fit to the ISP, and ends with the factory list. One document is changed in
 * place from step to step, so each check sees the style as the steps before it left it, and their
 * order matters. Where the style or its rules cannot be used further, the fault is reported and an
 * empty text returned; a run that gets to the end returns a summary of the page.
 */
#include "StylePairCheck.h"

#include "FactoryListCheck.h"
#include "KeyCatalog.h"
#include "LocatedXml.h"
#include "SensorXml.h"
#include "StyleIspCheck.h"
#include "StyleMergeCheck.h"
#include "StyleParams.h"
#include "StyleRules.h"

namespace vtsim {

namespace {

// The style's root with at least one tab; false with the fault reported.
bool checkShape(const TiXmlDocument& p_objStyle, const std::string& p_strFile, CheckReport& p_objReport)
{
    const TiXmlElement* pRoot = p_objStyle.RootElement();
    if (pRoot == nullptr) {
        p_objReport.error({p_strFile}, "the style holds no element");
        return false;
    }
    if (pRoot->FirstChildElement() == nullptr) {
        p_objReport.error(whereOf(pRoot), "the style holds no tab");
        return false;
    }
    return true;
}

// Counts the direct children of the root, which must not be null; parameters deeper down do not
// count.
size_t countTabs(const TiXmlElement* p_pRoot)
{
    size_t nTabs = 0;
    for (const TiXmlElement* pTab = p_pRoot->FirstChildElement(); pTab; pTab = pTab->NextSiblingElement())
        ++nTabs;
    return nTabs;
}

}  // namespace

std::string checkStylePair(const StylePair& p_stPair, const Unit& p_stUnit, const KeyCatalog& p_objKeys,
                           CheckReport& p_objReport)
{
    std::string strStyle, strDiversity;
    TiXmlDocument objStyle, objDiversity;
    // Each step needs the one before, so the chain stops at the first fault. The diversity file is
    // still read after a fault here, so one run can show the faults of both. The elements keep the
    // address of the path in p_stPair, which outlives the local documents.
    bool bStyle = readLibraryText(p_stPair.strStyle, strStyle, p_objReport) &&
                  parseLocated(&p_stPair.strStyle, strStyle, objStyle, p_objReport) &&
                  checkShape(objStyle, p_stPair.strStyle, p_objReport);
    bool bDiversity = readLibraryText(p_stPair.strDiversity, strDiversity, p_objReport) &&
                      parseLocated(&p_stPair.strDiversity, strDiversity, objDiversity, p_objReport);
    // Done before the merge, so that parameters in a tab the rules later delete are checked too.
    if (bStyle)
        checkParameters(objStyle.RootElement(), p_objKeys, p_objReport);
    if (bDiversity && objDiversity.RootElement() == nullptr) {
        p_objReport.error({p_stPair.strDiversity}, "the file holds no rule group");
        bDiversity = false;
    }
    if (bDiversity && !rulesWithinLimits(objDiversity, p_stPair.strDiversity, p_objReport))
        return std::string();
    // Runs even when the style was refused, so faults in the shape of the rules still come to
    // light.
    if (bDiversity)
        checkDiversity(objDiversity, bStyle ? objStyle.RootElement() : nullptr, p_objKeys, p_objReport);
    if (!bStyle || !bDiversity)
        return std::string();

    MergeModule stModule{p_stUnit.strDetail, p_stUnit.stDetail};
    LocatedMerge stMerge = mergeLocated(objStyle, objDiversity, stModule, p_objKeys, p_objReport);
    const StyleMergeResult& stResult = stMerge.stResult;
    // A text that breaks the bounds as a whole has no faulty element of its own, so the error goes
    // to the first operation that brought a tab, or else to the diversity file.
    Where stMergeWhere =
        stMerge.pFirstTab != nullptr ? whereOf(stMerge.pFirstTab) : Where{p_stPair.strDiversity};
    // The library refuses a merge whose text its bounds refuse, and goes on
    // with the style as it was; a style whose own text they refuse is empty.
    if (stResult.bUnmerged && stResult.stUsed.fits()) {
        p_objReport.error(stMergeWhere, "the library's input bounds refuse the merged style (" +
                                            boundsFault(stResult.stMerged, stResult.nMergedBytes) +
                                            "): the camera uses " + p_stPair.strStyle +
                                            " without its diversity rules");
        return std::string();
    }
    if (!stResult.stUsed.fits()) {
        p_objReport.error(stMergeWhere, "the library's input bounds refuse the style (" +
                                            boundsFault(stResult.stUsed, stResult.nUsedBytes) +
                                            "): the camera's page and factory values are empty");
        return std::string();
    }
    // Waits for the merge, because a new tab can bring a key that another tab already holds.
    checkDuplicateKeys(objStyle.RootElement(), p_objKeys, p_objReport);

    // Changes objStyle itself, so the text and the factory list below are those of the fitted
    // style.
    adaptLocated(objStyle, p_objKeys, p_objReport);
    // getFctData reads the adapted text back within its bounds.
    std::string strAdapted = printXmlText(objStyle);
    // Fitting changes the document, so the bounds that passed after the merge are tested again on
    // the new text.
    std::string strFault = boundsFault(checkAdaptedStyle(strAdapted), strAdapted.size());
    if (!strFault.empty()) {
        p_objReport.error(stMergeWhere, "the library's input bounds refuse the style fitted to the ISP (" +
                                            strFault + "): the camera's factory values are empty");
        return std::string();
    }
    checkFactoryList(objStyle.RootElement(), p_objKeys, p_objReport);

    // Counted after the merge and the fit, so the numbers can differ from those of the style file.
    size_t nParams = styleParameters(objStyle.RootElement()).size();
    return std::string("the ") + p_stPair.pszKind + " page (" + p_stPair.strStyle + " with " +
           p_stPair.strDiversity + "): " + std::to_string(countTabs(objStyle.RootElement())) + " tabs, " +
           std::to_string(nParams) + " parameters";
}

}  // namespace vtsim
