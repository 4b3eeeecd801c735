// Reads the module configuration file (format in README.md): the <module>
// entries of every <hardware> element whose model and code both match.

#include <sys/stat.h>
#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ModuleConfigureParser.h"
#include "ParseText.h"

namespace {

const char* attributeText(const TiXmlElement* p_pElement, const char* p_szName)
{
    const char* szValue = p_pElement->Attribute(p_szName);
    return szValue ? szValue : "";
}

std::string childText(const TiXmlElement* p_pModule, const char* p_szName)
{
    const TiXmlElement* pChild = p_pModule->FirstChildElement(p_szName);
    if (!pChild || !pChild->GetText()) {
        return std::string();
    }
    return pChild->GetText();
}

void readModules(const TiXmlElement* p_pHardware, const std::string& p_strFile,
                 std::list<ModuleConfigure>& p_lstConfigure)
{
    for (const TiXmlElement* pModule = p_pHardware->FirstChildElement("module"); pModule;
         pModule = pModule->NextSiblingElement("module")) {
        int nId = 0;
        if (!parseWholeInt(pModule->Attribute("id"), &nId)) {
            std::printf("[runtime] moduleConfig: module without a valid id in line %d of %s skipped\n",
                        pModule->Row(), p_strFile.c_str());
            continue;
        }
        ModuleConfigure objConfigure;
        objConfigure.setModuleId(nId);
        objConfigure.setParameters(childText(pModule, "parameters"));
        objConfigure.setDetail(childText(pModule, "detail"));
        p_lstConfigure.push_back(objConfigure);
    }
}

}  // namespace

bool ModuleConfigureParser::parse(const std::string& p_strFile, const std::string& p_strHardwareModel,
                                  const std::string& p_strHardwareCode,
                                  std::list<ModuleConfigure>& p_lstConfigure)
{
    p_lstConfigure.clear();
    // TinyXML sizes its buffer by seeking to the end: a folder claims an
    // endless size there, a pipe would block.
    struct stat stFile {};
    if (stat(p_strFile.c_str(), &stFile) == 0 && !S_ISREG(stFile.st_mode)) {
        std::printf("[runtime] moduleConfig: cannot read %s: not a regular file\n", p_strFile.c_str());
        std::fflush(stdout);
        return false;
    }
    TiXmlDocument objDocument;
    if (!objDocument.LoadFile(p_strFile.c_str(), TIXML_ENCODING_UTF8)) {
        if (objDocument.ErrorRow() > 0) {
            std::printf("[runtime] moduleConfig: cannot read %s: %s (line %d)\n", p_strFile.c_str(),
                        objDocument.ErrorDesc(), objDocument.ErrorRow());
        } else {
            std::printf("[runtime] moduleConfig: cannot read %s: %s\n", p_strFile.c_str(),
                        objDocument.ErrorDesc());
        }
        std::fflush(stdout);
        return false;
    }
    const TiXmlElement* pRoot = objDocument.RootElement();
    if (!pRoot || pRoot->ValueStr() != "moduleConfig") {
        std::printf("[runtime] moduleConfig: %s has no <moduleConfig> root\n", p_strFile.c_str());
        std::fflush(stdout);
        return false;
    }
    for (const TiXmlElement* pHardware = pRoot->FirstChildElement("hardware"); pHardware;
         pHardware = pHardware->NextSiblingElement("hardware")) {
        if (p_strHardwareModel == attributeText(pHardware, "model") &&
            p_strHardwareCode == attributeText(pHardware, "code")) {
            readModules(pHardware, p_strFile, p_lstConfigure);
        }
    }
    if (p_lstConfigure.empty()) {
        std::printf("[runtime] moduleConfig: no module for model \"%s\" code \"%s\" in %s\n",
                    p_strHardwareModel.c_str(), p_strHardwareCode.c_str(), p_strFile.c_str());
    }
    std::fflush(stdout);
    return !p_lstConfigure.empty();
}
