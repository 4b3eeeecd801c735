/*
 * Runs all checks over one set of factory files and prints the result. The unit is read first,
 * because the style pairs and the saved schemes are checked against it. The checks add their
 * findings to one CheckReport, while the summary lines are collected beside it; both are printed
 * only once the last check is through. The report's error count then decides the exit status.
 */
#include "FactoryCheck.h"

#include <vector>

#include "CheckReport.h"
#include "ControllerRules.h"
#include "DeviceState.h"
#include "FactoryListCheck.h"
#include "Folders.h"
#include "ISensorController.h"
#include "KeyCatalog.h"
#include "ProfileCheck.h"
#include "SimError.h"
#include "StylePairCheck.h"
#include "UnitCheck.h"
#include "VtsimRun.h"
#include "sensor.h"

namespace vtsim {

namespace {

// Says as much as could be read: no unit at all, a unit without a module, or both. A device type
// that is neither camera nor dome is shown as "unknown", although the dome's files serve it.
std::string unitLine(const Unit& p_stUnit, const FactoryFiles& p_stFiles)
{
    if (!p_stUnit.bMachine)
        return "no unit: " + p_stFiles.strMachineInfo +
               " cannot be read; the styles are merged for no module";
    std::string strKind = p_stUnit.nDeviceType == DEVICE_TYPE_CAMERA ? "camera"
                          : p_stUnit.nDeviceType == DEVICE_TYPE_DOME ? "dome"
                                                                     : "unknown";
    std::string strLine = "unit " + p_stUnit.strModel + " " + p_stUnit.strCode + ", device type " +
                          std::to_string(p_stUnit.nDeviceType) + " (" + strKind + ")";
    if (!p_stUnit.bModule)
        return strLine + ", no module in " + p_stFiles.strModuleConfig;
    return strLine + ", module " + std::to_string(p_stUnit.nModuleId) + ": " + p_stUnit.strDetail;
}

// Looks only for scheme numbers below the unit's nSchemeSum; with a sum of 4 these are 0 to 3. A
// scheme without a file is passed over without a finding.
void checkSavedSchemes(const FactoryFiles& p_stFiles, const Unit& p_stUnit, CheckReport& p_objReport)
{
    if (!p_stFiles.bState)
        return;
    for (u32 i = 0; i < p_stUnit.nSchemeSum; ++i) {
        // Joined without a separator, as stateFiles joins its paths; strState has no trailing
        // slash and is empty for the device itself.
        std::string strFile = p_stFiles.strState + schemeFile(static_cast<int>(i));
        if (!vt::fileExists(strFile))
            continue;
        p_objReport.noteFile(strFile);
        // An empty or cut file is damaged, as the shell's schemes marks it.
        SchemeFileState stState = inspectSchemeFile(strFile);
        // The window is checked only in a file without a problem, as the records of a damaged one
        // say nothing reliable.
        if (!stState.strProblem.empty())
            p_objReport.error({strFile},
                              "the saved scheme " + std::to_string(i) + " is damaged: " + stState.strProblem);
        else
            checkSavedWindow(strFile, static_cast<int>(i), stState.records, p_objReport);
    }
}

// Adds the plural "s" for every count but one: "0 errors", "1 error", "2 errors".
std::string countText(size_t p_nCount, const char* p_pszWhat)
{
    return std::to_string(p_nCount) + " " + p_pszWhat + (p_nCount == 1 ? "" : "s");
}

}  // namespace

KeyCatalog keyTable()
{
    // The first call passes no buffer and serves only to get the number of rows; the second fills
    // the vector sized by it.
    std::vector<keycmd> vecRows(static_cast<size_t>(copyKeyCmdRows(nullptr, 0)));
    copyKeyCmdRows(vecRows.data(), static_cast<int32_t>(vecRows.size()));
    KeyCatalog objKeys;
    objKeys.loadTable(vecRows.data(), static_cast<int>(vecRows.size()));
    return objKeys;
}

int runFactoryCheck(const FactoryFiles& p_stFiles, FILE* p_pOut,
                    const std::function<std::string()>& p_takeOutput)
{
    CheckReport objReport;
    // Noted before any check runs, so that the listing keeps this order whichever check reports
    // first. Scheme files are noted later and so follow these.
    for (const std::string* pFile :
         {&p_stFiles.strMachineInfo, &p_stFiles.strModuleConfig, &p_stFiles.strProfile, &p_stFiles.strStyle,
          &p_stFiles.strDiversity, &p_stFiles.strStyleDome, &p_stFiles.strDiversityDome})
        objReport.noteFile(*pFile);

    std::vector<std::string> vecSummary;
    Unit stUnit = checkUnit(p_stFiles.strMachineInfo, p_stFiles.strModuleConfig, p_takeOutput, objReport);
    vecSummary.push_back(unitLine(stUnit, p_stFiles));
    std::string strVersion = checkProfile(p_stFiles.strProfile, objReport);
    vecSummary.push_back("ISP " + (strVersion.empty() ? std::string("without a version") : strVersion) +
                         " (" + p_stFiles.strProfile + ")");

    KeyCatalog objKeys = keyTable();
    const StylePair kPairs[] = {
        {"camera", p_stFiles.strStyle, p_stFiles.strDiversity},
        {"dome", p_stFiles.strStyleDome, p_stFiles.strDiversityDome},
    };
    // The pointers of pszKind can be compared because stPair refers to an element of kPairs
    // itself. For a dome unit the camera pair gives true == false and is not marked, while the
    // dome pair gives false == false and is marked as the unit's.
    for (const StylePair& stPair : kPairs) {
        std::string strLine = checkStylePair(stPair, stUnit, objKeys, objReport);
        // Every device type but a camera's takes the dome's files.
        bool bUnits = stUnit.bMachine &&
                      (stPair.pszKind == kPairs[0].pszKind) == (stUnit.nDeviceType == DEVICE_TYPE_CAMERA);
        if (!strLine.empty())
            vecSummary.push_back(strLine + (bUnits ? ", the unit's" : ""));
    }
    checkSavedSchemes(p_stFiles, stUnit, objReport);
    // The returned text is dropped on purpose: what was printed since the last call is not part of
    // the report.
    p_takeOutput();

    for (const std::string& strLine : vecSummary)
        fprintf(p_pOut, "vtsim check: %s\n", strLine.c_str());
    for (const std::string& strLine : objReport.lines())
        fprintf(p_pOut, "%s\n", strLine.c_str());
    fprintf(p_pOut, "vtsim check: %s, %s\n", countText(objReport.errors(), "error").c_str(),
            countText(objReport.warnings(), "warning").c_str());
    // The stream is the caller's, and checkCommand gives up the console behind it right after this
    // returns.
    fflush(p_pOut);
    return objReport.errors() > 0 ? kExitFailed : kExitOk;
}

}  // namespace vtsim
