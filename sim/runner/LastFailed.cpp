/*
 * Keeps, in each folder run, a text file of the scripts that failed, and merges every new run into
 * it. recordRun reads the old entries through readLastFailed, takes out those of the scripts that
 * ran, puts in the new failures and replaces the file as a whole. The entries pass through sets,
 * so the file comes out sorted and without duplicates.
 */
#include "LastFailed.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Folders.h"

namespace vtsim_test {

namespace {

std::string recordOf(const std::string& p_strSuite) { return p_strSuite + "/" + kLastFailedFile; }

}  // namespace

bool readLastFailed(const std::string& p_strSuite, std::set<std::string>& p_setFailed)
{
    std::string strText;
    if (!vt::readFile(recordOf(p_strSuite), strText))
        return false;
    std::istringstream objIn(strText);
    for (std::string strLine; std::getline(objIn, strLine);)
        if (!strLine.empty() && strLine[0] != '#')
            p_setFailed.insert(strLine);
    return true;
}

std::string recordRun(const std::string& p_strSuite, const std::set<std::string>& p_setRan,
                      const std::set<std::string>& p_setFailed)
{
    std::set<std::string> setFailed;
    // The result is not needed: without a record the set stays empty and the file starts afresh.
    readLastFailed(p_strSuite, setFailed);
    // Erased first, then inserted: with a and b recorded, a run of b and c in which c fails leaves
    // a and c.
    for (const std::string& strScript : p_setRan)
        setFailed.erase(strScript);
    setFailed.insert(p_setFailed.begin(), p_setFailed.end());
    std::string strText = "# the scripts of this folder that failed when vtsim test last ran them\n";
    for (const std::string& strScript : setFailed)
        strText += strScript + "\n";
    // Written beside and renamed over, so that a run cut short leaves the
    // record of the one before.
    std::string strRecord = recordOf(p_strSuite), strNew = strRecord + ".new";
    std::ofstream objOut(strNew, std::ios::binary | std::ios::trunc);
    if (!(objOut << strText) || !objOut.flush()) {
        std::string strWhy = strerror(errno);
        objOut.close();
        std::remove(strNew.c_str());
        return "cannot write " + strRecord + ": " + strWhy;
    }
    objOut.close();
    if (std::rename(strNew.c_str(), strRecord.c_str()) != 0) {
        std::string strWhy = strerror(errno);
        std::remove(strNew.c_str());
        return "cannot write " + strRecord + ": " + strWhy;
    }
    return std::string();
}

}  // namespace vtsim_test
