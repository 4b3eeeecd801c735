/*
 * Finds the scripts to run and the trace each one names. findScripts walks the given paths in
 * their order and has scriptAt read each script; namedTrace then picks the trace out of its text.
 * A path that does not exist or a script that cannot be read throws and ends the whole search.
 */
#include "TestScript.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "Folders.h"

namespace fs = std::filesystem;

namespace vtsim_test {

namespace {

const char* const kTraceTag = "# trace:";

bool isScript(const fs::path& p_objPath)
{
    return p_objPath.extension() == ".vt" && fs::is_regular_file(p_objPath);
}

TestScript scriptAt(const fs::path& p_objPath)
{
    std::string strText;
    if (!vt::readFile(p_objPath.string(), strText))
        throw std::runtime_error("cannot read the script " + p_objPath.string());
    TestScript stScript;
    // The name stays as the user gave it, for messages and reports; the absolute path serves to
    // open the file.
    stScript.strName = p_objPath.lexically_normal().string();
    fs::path objAbsolute = fs::absolute(p_objPath).lexically_normal();
    stScript.strPath = objAbsolute.string();
    std::string strTrace = namedTrace(strText);
    if (!strTrace.empty())
        stScript.strTrace = (objAbsolute.parent_path() / strTrace).lexically_normal().string();
    return stScript;
}

}  // namespace

std::string namedTrace(const std::string& p_strText)
{
    std::istringstream objIn(p_strText);
    std::string strLine;
    while (std::getline(objIn, strLine)) {
        // The tag must start the line, and the first such line decides even when no name follows
        // it.
        if (strLine.rfind(kTraceTag, 0) != 0)
            continue;
        std::string strName = strLine.substr(std::string(kTraceTag).size());
        size_t nFirst = strName.find_first_not_of(" \t");
        // The carriage return is trimmed for scripts with Windows line ends.
        size_t nLast = strName.find_last_not_of(" \t\r");
        return nFirst == std::string::npos ? std::string() : strName.substr(nFirst, nLast - nFirst + 1);
    }
    return "";
}

std::vector<TestScript> findScripts(const std::vector<std::string>& p_vecPaths)
{
    std::vector<TestScript> vecScripts;
    for (const std::string& strPath : p_vecPaths) {
        fs::path objPath(strPath);
        if (fs::is_directory(objPath)) {
            std::vector<fs::path> vecFound;
            for (const fs::directory_entry& objEntry : fs::recursive_directory_iterator(objPath))
                if (isScript(objEntry.path()))
                    vecFound.push_back(objEntry.path());
            // A directory iterator gives no fixed order; sorting makes runs repeatable.
            std::sort(vecFound.begin(), vecFound.end());
            for (const fs::path& objFound : vecFound)
                vecScripts.push_back(scriptAt(objFound));
        } else if (fs::is_regular_file(objPath)) {
            // A file named directly is taken whatever its extension.
            vecScripts.push_back(scriptAt(objPath));
        } else {
            throw std::runtime_error(strPath + " is neither a folder nor a script");
        }
    }
    return vecScripts;
}

}  // namespace vtsim_test
