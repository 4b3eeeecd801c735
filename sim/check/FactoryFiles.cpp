/*
 * Builds the set of paths the check reads. fileOf() ties a shipped file name to its member of
 * FactoryFiles; shippedFiles() and stateFiles() fill the set through it from factoryFiles(), and
 * nameFile() replaces single entries. The profile is not in that table and is set separately.
 */
#include "FactoryFiles.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "DeviceState.h"
#include "SimError.h"

namespace vtsim {

namespace {

// Returns a pointer into p_stFiles, so it is good only as long as that object, or nullptr for a
// name not in the table. Names must match whole, case included.
std::string* fileOf(FactoryFiles& p_stFiles, const std::string& p_strShipped)
{
    const struct {
        const char* pszShipped;
        std::string FactoryFiles::*pMember;
    } kMembers[] = {
        {"machineinfo.ini", &FactoryFiles::strMachineInfo},
        {"moduleConfig.xml", &FactoryFiles::strModuleConfig},
        {"Style.xml", &FactoryFiles::strStyle},
        {"StyleDiversity.xml", &FactoryFiles::strDiversity},
        {"Style_dome.xml", &FactoryFiles::strStyleDome},
        {"StyleDiversity_dome.xml", &FactoryFiles::strDiversityDome},
    };
    for (const auto& stMember : kMembers)
        if (p_strShipped == stMember.pszShipped)
            return &(p_stFiles.*stMember.pMember);
    return nullptr;
}

std::string baseName(const std::string& p_strPath)
{
    size_t nSlash = p_strPath.find_last_of('/');
    // A path without a slash is its own name; one that ends in a slash gives an empty name.
    return nSlash == std::string::npos ? p_strPath : p_strPath.substr(nSlash + 1);
}

bool endsWith(const std::string& p_strText, const std::string& p_strEnd)
{
    // The sizes are compared first, as the unsigned subtraction would wrap for a text shorter than
    // its ending.
    return p_strText.size() >= p_strEnd.size() &&
           p_strText.compare(p_strText.size() - p_strEnd.size(), p_strEnd.size(), p_strEnd) == 0;
}

}  // namespace

FactoryFiles shippedFiles(const std::string& p_strFactoryDir, const std::string& p_strProfile)
{
    FactoryFiles stFiles;
    // The result of fileOf() is dereferenced directly, so each name factoryFiles() lists needs a
    // row in its table.
    for (const FactoryFile& stFile : factoryFiles())
        *fileOf(stFiles, stFile.pszShipped) = p_strFactoryDir + "/" + stFile.pszShipped;
    stFiles.strProfile = p_strProfile;
    return stFiles;
}

// Trailing slashes are cut before the device paths are added: "dev//" becomes "dev". For "/" the
// search gives npos, npos + 1 wraps to 0, and the folder becomes "".
FactoryFiles stateFiles(const std::string& p_strState, const std::string& p_strProfile)
{
    // The device's paths begin with a slash; "/" is the device itself.
    std::string strState = p_strState.substr(0, p_strState.find_last_not_of('/') + 1);
    FactoryFiles stFiles;
    for (const FactoryFile& stFile : factoryFiles())
        *fileOf(stFiles, stFile.pszShipped) = strState + stFile.pszDevice;
    stFiles.strProfile = p_strProfile;
    stFiles.bState = true;
    stFiles.strState = strState;
    return stFiles;
}

void nameFile(FactoryFiles& p_stFiles, const std::string& p_strPath)
{
    std::string strName = baseName(p_strPath);
    // A profile is known by its ending alone, whatever it is called, so it is settled before the
    // table is asked.
    if (endsWith(strName, ".profile")) {
        p_stFiles.strProfile = p_strPath;
        return;
    }
    std::string* pFile = fileOf(p_stFiles, strName);
    if (pFile == nullptr)
        throw SimError("cannot tell which factory file " + p_strPath +
                       " is: the names are machineinfo.ini, moduleConfig.xml, Style.xml, StyleDiversity.xml, "
                       "Style_dome.xml, StyleDiversity_dome.xml and *.profile");
    *pFile = p_strPath;
}

std::string shownPath(const std::string& p_strPath)
{
    char szHere[PATH_MAX];
    if (p_strPath.empty() || p_strPath[0] != '/' || getcwd(szHere, sizeof(szHere)) == nullptr ||
        strcmp(szHere, "/") == 0)
        return p_strPath;
    // The added slash keeps "/home/ab/x" from passing as a path below "/home/a".
    std::string strHere = std::string(szHere) + "/";
    return p_strPath.compare(0, strHere.size(), strHere) == 0 ? p_strPath.substr(strHere.size()) : p_strPath;
}

}  // namespace vtsim
