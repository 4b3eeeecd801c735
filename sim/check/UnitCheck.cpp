/*
 * Fills one Unit from the machine information and then the module configuration, both read with
 * the runtime's parsers. Each step needs the one before: model and code select the module, its id
 * finds the place of the detail text, and the cut detail gives the scheme sum. After each parse
 * the printed output is taken and its first runtime line becomes an error. When a file cannot be
 * used the Unit comes back partly filled, and bMachine and bModule tell how far it got.
 */
#include "UnitCheck.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <sstream>

#include <tinyxml.h>

#include "Folders.h"
#include "LocatedXml.h"
#include "MachineInfo.h"
#include "ModuleConfigureParser.h"
#include "SchemeIndex.h"
#include "SystemInfoParser.h"
#include "sensor.h"

namespace vtsim {

namespace {

// The first line the runtime printed, at the line of the file it names;
// what it says after it follows from it.
void reportRuntime(const std::string& p_strFile, const std::string& p_strOutput, CheckReport& p_objReport)
{
    std::istringstream objLines(p_strOutput);
    std::string strLine;
    while (std::getline(objLines, strLine)) {
        const std::string strPrefix = "[runtime] ";
        if (strLine.compare(0, strPrefix.size(), strPrefix) != 0)
            continue;
        std::string strText = strLine.substr(strPrefix.size());
        size_t nColon = strText.find(": ");
        if (nColon != std::string::npos)
            strText = strText.substr(nColon + 2);
        Where stWhere{p_strFile};
        for (const char* pszMark : {"(line ", "in line "}) {
            size_t nMark = strText.find(pszMark);
            if (nMark != std::string::npos)
                stWhere.nLine = atoi(strText.c_str() + nMark + strlen(pszMark));
        }
        p_objReport.error(stWhere, strText);
        return;
    }
}

// The line of "devicetype" in [machine].
int deviceTypeLine(const std::string& p_strFile)
{
    std::ifstream objIn(p_strFile);
    std::string strLine;
    bool bMachine = false;
    for (int nLine = 1; std::getline(objIn, strLine); ++nLine) {
        size_t nStart = strLine.find_first_not_of(" \t");
        if (nStart == std::string::npos)
            continue;
        std::string strBody = strLine.substr(nStart);
        // Every section header sets bMachine anew, so a devicetype in another section is not
        // taken. Both names are compared without regard to case and by their beginning only.
        if (strBody[0] == '[')
            bMachine = strncasecmp(strBody.c_str(), "[machine]", 9) == 0;
        else if (bMachine && strncasecmp(strBody.c_str(), "devicetype", 10) == 0)
            return nLine;
    }
    // Lines count from 1, so 0 stands for not found.
    return 0;
}

// Where the detail of the module the runtime hands over is written.
Where detailPlace(const std::string& p_strFile, const Unit& p_stUnit)
{
    // This second parse serves only to find the place. Its errors go to a report that is thrown
    // away, and the answer is then the file without a line.
    TiXmlDocument objDoc;
    CheckReport objIgnored;
    if (!parseLocated(&p_strFile, vt::readFile(p_strFile), objDoc, objIgnored) ||
        objDoc.RootElement() == nullptr)
        return {p_strFile};
    for (const TiXmlElement* pHardware = objDoc.RootElement()->FirstChildElement("hardware"); pHardware;
         pHardware = pHardware->NextSiblingElement("hardware")) {
        const char* pszModel = pHardware->Attribute("model");
        const char* pszCode = pHardware->Attribute("code");
        // An entry that does not match is passed over, and one that matches but has no module with
        // the id does not end the search either.
        if (pszModel == nullptr || pszCode == nullptr || p_stUnit.strModel != pszModel ||
            p_stUnit.strCode != pszCode)
            continue;
        for (const TiXmlElement* pModule = pHardware->FirstChildElement("module"); pModule;
             pModule = pModule->NextSiblingElement("module")) {
            long nId = 0;
            if (pModule->Attribute("id") == nullptr ||
                pModule->QueryValueAttribute("id", &nId) != TIXML_SUCCESS || nId != p_stUnit.nModuleId)
                continue;
            const TiXmlElement* pDetail = pModule->FirstChildElement("detail");
            return pDetail != nullptr ? whereOf(pDetail) : whereOf(pModule);
        }
    }
    return {p_strFile};
}

void checkMachineInfo(const std::string& p_strFile, const std::function<std::string()>& p_takeOutput,
                      Unit& p_stUnit, CheckReport& p_objReport)
{
    MachineInfo objMachine;
    // Throws away what was printed earlier, so that the next call returns the output of this parse
    // alone.
    p_takeOutput();
    p_stUnit.bMachine = SystemInfoParser::parseMachineInfo(p_strFile, objMachine);
    reportRuntime(p_strFile, p_takeOutput(), p_objReport);
    if (!p_stUnit.bMachine)
        return;
    p_stUnit.nDeviceType = objMachine.getDeviceType();
    p_stUnit.strModel = objMachine.getHardwareModel();
    p_stUnit.strCode = objMachine.getHardwareCode();
    // Another type is reported but does not end the check: bMachine stays true and the module is
    // still looked up.
    if (p_stUnit.nDeviceType != DEVICE_TYPE_CAMERA && p_stUnit.nDeviceType != DEVICE_TYPE_DOME)
        p_objReport.error({p_strFile, deviceTypeLine(p_strFile)},
                          "devicetype " + std::to_string(p_stUnit.nDeviceType) +
                              " is neither 1 (camera) nor 4 (dome): the camera takes the dome's files");
}

void checkModuleTexts(const ModuleConfigure& p_objModule, const Unit& p_stUnit, CheckReport& p_objReport)
{
    const struct {
        std::string strText;
        size_t nField;
        const char* pszName;
    } kTexts[] = {
        {p_objModule.getDetail(), SNS_MODULE_DETAIL_SIZE, "detail"},
        {p_objModule.getParameters(), SNS_MODULE_PARAMETERS_SIZE, "parameter"},
    };
    // The closing zero takes one place of the field, so a text as long as the field is already too
    // long: a field of 8 keeps 7 characters. Both texts are reported at stDetail, which has to be
    // set before this call.
    for (const auto& stText : kTexts)
        if (stText.strText.size() >= stText.nField)
            p_objReport.error(p_stUnit.stDetail, std::string("the ") + stText.pszName + " text has " +
                                                     std::to_string(stText.strText.size()) +
                                                     " characters; the library keeps the first " +
                                                     std::to_string(stText.nField - 1));
}

}  // namespace

Unit checkUnit(const std::string& p_strMachineInfo, const std::string& p_strModuleConfig,
               const std::function<std::string()>& p_takeOutput, CheckReport& p_objReport)
{
    Unit stUnit;
    checkMachineInfo(p_strMachineInfo, p_takeOutput, stUnit, p_objReport);
    if (!stUnit.bMachine)
        return stUnit;
    std::list<ModuleConfigure> lstModules;
    p_takeOutput();
    stUnit.bModule =
        ModuleConfigureParser::parse(p_strModuleConfig, stUnit.strModel, stUnit.strCode, lstModules);
    reportRuntime(p_strModuleConfig, p_takeOutput(), p_objReport);
    if (!stUnit.bModule)
        return stUnit;
    // The camera application hands the first module of its hardware over.
    const ModuleConfigure& objModule = lstModules.front();
    stUnit.nModuleId = objModule.getModuleId();
    // Cut first, so that the scheme sum below is worked out from the same text the library has.
    stUnit.strDetail = objModule.getDetail().substr(0, SNS_MODULE_DETAIL_SIZE - 1);
    stUnit.stDetail = detailPlace(p_strModuleConfig, stUnit);
    // Gets the module itself and not only the Unit, because the detail in the Unit is already cut
    // and could never be found too long.
    checkModuleTexts(objModule, stUnit, p_objReport);
    stUnit.nSchemeSum = schemeSumOfDetail(stUnit.strDetail.c_str());
    return stUnit;
}

}  // namespace vtsim
