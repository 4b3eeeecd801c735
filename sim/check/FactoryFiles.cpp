/*
 * Keeps the paths of the factory files and finds out which of them a given file stands for. A kind
 * is a plain string, either a shipped file name or "profile"; kindNamed, kindOfName and
 * kindOfContent each yield one, or an empty string when they cannot tell. shippedFiles or
 * stateFiles fills the whole record first, and nameFile then replaces single paths in it. The
 * profile is handled apart from the other six, since its path comes from the caller and not from a
 * folder.
 */
#include "FactoryFiles.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>

#include "DeviceState.h"
#include "Folders.h"
#include "SimError.h"

namespace vtsim {

namespace {

// Gives the address of the member, so that callers can read or replace the path in place; it is
// valid as long as p_stFiles is. Null for an unknown name and also for "profile", which callers
// must handle themselves.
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

// "a/b/Style.xml" gives "Style.xml"; a path without a slash is returned whole.
std::string baseName(const std::string& p_strPath)
{
    size_t nSlash = p_strPath.find_last_of('/');
    return nSlash == std::string::npos ? p_strPath : p_strPath.substr(nSlash + 1);
}

// The sizes are compared first, since the subtraction would wrap around for a text shorter than
// the ending.
bool endsWith(const std::string& p_strText, const std::string& p_strEnd)
{
    return p_strText.size() >= p_strEnd.size() &&
           p_strText.compare(p_strText.size() - p_strEnd.size(), p_strEnd.size(), p_strEnd) == 0;
}

}  // namespace

// The result of fileOf is used without a test, so each pszShipped in factoryFiles() needs its row
// in kMembers. The same holds for stateFiles.
FactoryFiles shippedFiles(const std::string& p_strFactoryDir, const std::string& p_strProfile)
{
    FactoryFiles stFiles;
    for (const FactoryFile& stFile : factoryFiles())
        *fileOf(stFiles, stFile.pszShipped) = p_strFactoryDir + "/" + stFile.pszShipped;
    stFiles.strProfile = p_strProfile;
    return stFiles;
}

// Trailing slashes are cut, so "dev//" gives "dev". For "/" the search finds nothing, npos + 1
// wraps to 0 and the folder becomes empty, which leaves the device's own absolute paths.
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

// The match is exact, including case. An empty word matches no row, so checkCommand can pass a
// --as that was never given.
std::string kindNamed(const std::string& p_strWord)
{
    const struct {
        const char* pszWord;
        const char* pszKind;
    } kWords[] = {
        {"style", "Style.xml"},
        {"style-dome", "Style_dome.xml"},
        {"diversity", "StyleDiversity.xml"},
        {"diversity-dome", "StyleDiversity_dome.xml"},
        {"machine-info", "machineinfo.ini"},
        {"module-config", "moduleConfig.xml"},
        {"profile", "profile"},
    };
    for (const auto& stWord : kWords)
        if (p_strWord == stWord.pszWord || p_strWord == stWord.pszKind)
            return stWord.pszKind;
    return std::string();
}

std::string kindOfName(const std::string& p_strPath)
{
    std::string strName = baseName(p_strPath);
    if (endsWith(strName, ".profile"))
        return "profile";
    // An empty record, needed only to ask fileOf whether it knows the name; the pointer is
    // compared with null and not followed.
    FactoryFiles stAny;
    return fileOf(stAny, strName) != nullptr ? strName : std::string();
}

// The tests run in a fixed order: module configuration, style diversity, style. A text that would
// pass several of them gets the kind of the first.
std::string kindOfContent(const std::string& p_strPath, bool p_bDome, std::string& p_strWhy)
{
    std::string strText;
    if (!vt::readFile(p_strPath, strText)) {
        // errno must be read straight after the failed read, before another call can change it.
        p_strWhy = std::string("cannot read it: ") + strerror(errno);
        return std::string();
    }
    // Drops a UTF-8 byte order mark, which would otherwise hide the leading '<' and send an XML
    // file to the text branch.
    if (strText.compare(0, 3, "\xEF\xBB\xBF") == 0)
        strText.erase(0, 3);
    size_t nStart = strText.find_first_not_of(" \t\r\n");
    if (nStart == std::string::npos) {
        p_strWhy = "it is empty";
        return std::string();
    }
    if (strText[nStart] == '<') {
        // The root element: the first tag that is no declaration, comment
        // or document type; read from the text, so that a file that does
        // not parse is still known and checked.
        std::string strRoot, strRootTag;
        for (size_t nTag = strText.find('<', nStart); nTag != std::string::npos;
             nTag = strText.find('<', nTag + 1)) {
            // Jumps to the end of the comment, so that a tag inside it is not taken for the root.
            // An unclosed comment ends the search with an empty root, and the tests below still
            // look through the whole text.
            if (strText.compare(nTag, 4, "<!--") == 0) {
                size_t nEnd = strText.find("-->", nTag);
                if (nEnd == std::string::npos)
                    break;
                nTag = nEnd;
                continue;
            }
            if (strText.compare(nTag, 2, "<?") == 0 || strText.compare(nTag, 2, "<!") == 0)
                continue;
            // The name ends at a blank, a slash or '>': <style product="IPC"> gives "style" as
            // strRoot, while strRootTag keeps the attributes for the product test.
            size_t nEnd = strText.find_first_of(" \t\r\n/>", nTag + 1);
            strRoot =
                strText.substr(nTag + 1, nEnd == std::string::npos ? std::string::npos : nEnd - nTag - 1);
            strRootTag = strText.substr(nTag, strText.find('>', nTag) - nTag);
            break;
        }
        if (strRoot == "moduleConfig" || strText.find("<hardware") != std::string::npos)
            return "moduleConfig.xml";
        if (strText.find("tab_key") != std::string::npos &&
            (strText.find("<Modify") != std::string::npos || strText.find("<AddAfter") != std::string::npos ||
             strText.find("<Delete") != std::string::npos)) {
            std::string strName = baseName(p_strPath);
            // Lower case makes "MyDome.xml" count as a dome's file. Only the file name is
            // searched, so a folder called "dome" has no effect.
            for (char& c : strName)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            return p_bDome || strName.find("dome") != std::string::npos ? "StyleDiversity_dome.xml"
                                                                        : "StyleDiversity.xml";
        }
        // The leading blank makes each word match at the start of an attribute name, so that
        // "tab_id=" does not pass for "id=".
        if (strText.find(" id=") != std::string::npos && strText.find(" value=") != std::string::npos &&
            strText.find(" key=") != std::string::npos) {
            if (strRootTag.find("product=\"SpeedDome\"") != std::string::npos)
                return "Style_dome.xml";
            if (strRootTag.find("product=\"IPC\"") != std::string::npos)
                return "Style.xml";
            p_strWhy = "a style, but its root <" + strRoot + "> says no product=\"IPC\" or \"SpeedDome\"";
            return std::string();
        }
        p_strWhy = "XML whose root <" + strRoot + "> holds no style, rule groups or modules";
        return std::string();
    }
    // A text file: the machine information's sections, or profile directives.
    std::istringstream objLines(strText);
    // The first line that is not skipped decides, for the loop ends after it. In "devicetype=4"
    // the word stops at the equals sign and tells the machine information.
    for (std::string strLine; std::getline(objLines, strLine);) {
        size_t nFirst = strLine.find_first_not_of(" \t");
        if (nFirst == std::string::npos || strLine[nFirst] == '#' || strLine[nFirst] == ';')
            continue;
        std::string strWord = strLine.substr(nFirst, strLine.find_first_of(" \t=\r", nFirst) - nFirst);
        if (strWord[0] == '[' || strWord == "devicetype")
            return "machineinfo.ini";
        if (strWord == "version" || strWord == "value" || strWord == "dynamic" || strWord == "status")
            return "profile";
        break;
    }
    p_strWhy = "neither XML nor the lines of machine information or a profile";
    return std::string();
}

// Replaces whatever path the kind had, without a word about it; checkCommand watches for
// duplicates itself. An unknown kind throws and leaves the record as it was.
void nameFile(FactoryFiles& p_stFiles, const std::string& p_strPath, const std::string& p_strKind)
{
    if (p_strKind == "profile") {
        p_stFiles.strProfile = p_strPath;
        return;
    }
    std::string* pFile = fileOf(p_stFiles, p_strKind);
    if (pFile == nullptr)
        throw SimError("no factory file is of kind " + p_strKind);
    *pFile = p_strPath;
}

std::string shownPath(const std::string& p_strPath)
{
    char szHere[PATH_MAX];
    if (p_strPath.empty() || p_strPath[0] != '/' || getcwd(szHere, sizeof(szHere)) == nullptr ||
        strcmp(szHere, "/") == 0)
        return p_strPath;
    // The added slash keeps the match to whole folder names: in /work, "/work/data/Style.xml"
    // becomes "data/Style.xml", but "/workshop/Style.xml" stays as it is.
    std::string strHere = std::string(szHere) + "/";
    return p_strPath.compare(0, strHere.size(), strHere) == 0 ? p_strPath.substr(strHere.size()) : p_strPath;
}

}  // namespace vtsim
