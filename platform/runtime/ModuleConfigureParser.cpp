// Reads the module configuration file (format in README.md): the <module>
// entries of every <hardware> element whose model and code both match.

#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ModuleConfigureParser.h"
#include "ParseText.h"

namespace {

// A file larger than this, or with more tags, is refused before TinyXML
// reads it. Every element opens with a '<', so within the count no file
// nests deep enough to overflow TinyXML's recursive parser; the shipped
// file has 1.7 KB and 44 tags.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxTags = 1024;

// Zeros behind the text: TinyXML steps over the bytes after a UTF-8 lead
// byte without reading them, so a file cut inside a sequence would make it
// step over the NUL and read on; behind three zeros every step ends on one.
constexpr size_t kZeroTail = 3;

// The file as TinyXML's own LoadFile hands it to the parser (line ends
// made "\n", the text ends at a NUL byte), followed by the zeros; false
// with the reason when it cannot be read or is refused.
bool readXmlFile(const std::string& p_strFile, std::vector<char>& p_vecText, std::string& p_strFault)
{
    FILE* pFile = std::fopen(p_strFile.c_str(), "rb");
    if (!pFile) {
        p_strFault = "Failed to open file";
        return false;
    }
    std::vector<char> vecBytes(kMaxFileBytes + 1);
    size_t nBytes = std::fread(vecBytes.data(), 1, vecBytes.size(), pFile);
    bool bReadError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bReadError) {
        p_strFault = "Failed to open file";
        return false;
    }
    if (nBytes > kMaxFileBytes) {
        p_strFault = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    vecBytes.resize(std::find(vecBytes.begin(), vecBytes.begin() + nBytes, '\0') - vecBytes.begin());
    if (static_cast<size_t>(std::count(vecBytes.begin(), vecBytes.end(), '<')) > kMaxTags) {
        p_strFault = "more than " + std::to_string(kMaxTags) + " tags";
        return false;
    }
    p_vecText.clear();
    for (size_t i = 0; i < vecBytes.size(); ++i) {
        if (vecBytes[i] != '\r') {
            p_vecText.push_back(vecBytes[i]);
            continue;
        }
        p_vecText.push_back('\n');
        if (i + 1 < vecBytes.size() && vecBytes[i + 1] == '\n')
            ++i;
    }
    p_vecText.resize(p_vecText.size() + 1 + kZeroTail, '\0');
    return true;
}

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
    // A folder reads as an error, a pipe would block: only a regular file
    // is read.
    struct stat stFile {};
    if (stat(p_strFile.c_str(), &stFile) == 0 && !S_ISREG(stFile.st_mode)) {
        std::printf("[runtime] moduleConfig: cannot read %s: not a regular file\n", p_strFile.c_str());
        std::fflush(stdout);
        return false;
    }
    std::vector<char> vecText;
    std::string strFault;
    if (!readXmlFile(p_strFile, vecText, strFault)) {
        std::printf("[runtime] moduleConfig: cannot read %s: %s\n", p_strFile.c_str(), strFault.c_str());
        std::fflush(stdout);
        return false;
    }
    TiXmlDocument objDocument;
    objDocument.Parse(vecText.data(), nullptr, TIXML_ENCODING_UTF8);
    if (objDocument.Error()) {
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
