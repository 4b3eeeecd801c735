/*
 * Path and text helpers that keep no state between calls and report failure by return value, not
 * by exception; makeDirs leaves its final verdict to isFolder.
 */
#include "Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vt {

bool makeDirs(const std::string& p_strPath, std::string* p_pstrError)
{
    std::string strPartial;
    std::stringstream objIn(p_strPath);
    std::string strPart;
    while (std::getline(objIn, strPart, '/')) {
        // "/mnt//mtd/" yields empty parts around its slashes; skipping them leaves mkdir "/mnt",
        // then "/mnt/mtd".
        if (strPart.empty())
            continue;
        strPartial += "/" + strPart;
        // EEXIST also comes back for a plain file: in mid-path the next mkdir then fails, as the
        // last part only the isFolder check below notices.
        if (mkdir(strPartial.c_str(), 0755) == 0 || errno == EEXIST)
            continue;
        if (p_pstrError != nullptr)
            *p_pstrError = "cannot create " + strPartial + ": " + strerror(errno);
        return false;
    }
    if (isFolder(p_strPath))
        return true;
    if (p_pstrError != nullptr)
        *p_pstrError = "cannot create " + p_strPath + ": something else is in the way";
    return false;
}

bool isFolder(const std::string& p_strPath)
{
    struct stat stInfo;
    // stat follows symbolic links, so a link to a folder counts as one.
    return stat(p_strPath.c_str(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
}

bool fileExists(const std::string& p_strPath) { return access(p_strPath.c_str(), F_OK) == 0; }

bool readFile(const std::string& p_strPath, std::string& p_strBytes)
{
    std::ifstream objIn(p_strPath, std::ios::binary);
    if (!objIn)
        return false;
    std::ostringstream objAll;
    // An empty file sets failbit on objAll only; the result is still true, with empty bytes.
    objAll << objIn.rdbuf();
    p_strBytes = objAll.str();
    return true;
}

std::string readFile(const std::string& p_strPath)
{
    std::string strBytes;
    readFile(p_strPath, strBytes);
    return strBytes;
}

std::vector<std::string> textLines(const std::string& p_strText)
{
    std::vector<std::string> vecLines;
    for (size_t nStart = 0; nStart < p_strText.size();) {
        size_t nEnd = p_strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = p_strText.size();
        vecLines.push_back(p_strText.substr(nStart, nEnd - nStart));
        // For "a\nb" nStart goes 0, 2, 4 and ends past the size of 3.
        nStart = nEnd + 1;
    }
    return vecLines;
}

}  // namespace vt
