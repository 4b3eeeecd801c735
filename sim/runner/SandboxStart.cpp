/*
 * Turns a set of folders to bind into the argument list that starts a sandbox, running
 * tools/sandbox only when that set has no stored answer yet. The sorted, duplicate-free list from
 * bindsFor serves as the key of that store, so equal sets meet in one entry. Stored words carry
 * marks where a run's state and scratch folders belong, and command fills them in on a copy.
 * makeFolders has to run before the finished command is started.
 */
#include "SandboxStart.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Folders.h"

namespace fs = std::filesystem;

namespace vtsim_test {

namespace {

// Stand for the folders of each run in the command tools/sandbox writes;
// no real path begins so.
const std::string kStateMark = "/@vtsim-test-state@";
const std::string kScratchMark = "/@vtsim-test-scratch@";

// The added slash keeps "/tmp/ab" from counting as inside "/tmp/a"; the folder itself does count.
bool within(const std::string& p_strPath, const std::string& p_strFolder)
{
    return p_strPath == p_strFolder || p_strPath.rfind(p_strFolder + "/", 0) == 0;
}

// Only a mark at the start of the word is replaced and the rest is kept: the state mark followed
// by "/mnt" becomes "/r/state/mnt" for the path "/r/state".
std::string replacedMark(const std::string& p_strWord, const std::string& p_strMark,
                         const std::string& p_strPath)
{
    return p_strWord.rfind(p_strMark, 0) == 0 ? p_strPath + p_strWord.substr(p_strMark.size()) : p_strWord;
}

}  // namespace

std::vector<Bind> bindsFor(const std::vector<std::string>& p_vecRead,
                           const std::vector<std::string>& p_vecWrite)
{
    std::vector<Bind> vecBinds;
    // Writable folders go in first, because the loop over the read-only ones tests against them.
    for (const std::string& strPath : p_vecWrite)
        vecBinds.push_back({fs::weakly_canonical(strPath).string(), true});
    for (const std::string& strPath : p_vecRead) {
        std::string strReal = fs::weakly_canonical(strPath).string();
        bool bShown = std::any_of(vecBinds.begin(), vecBinds.end(),
                                  [&](const Bind& b) { return b.bWritable && within(strReal, b.strPath); });
        // The test is on the resolved path, so a link elsewhere that leads into /tmp is bound too.
        if (strReal.rfind("/tmp/", 0) == 0 && !bShown)
            vecBinds.push_back({strReal, false});
    }
    // "/tmp/a" sorts before "/tmp/a/b". Entries with equal paths also agree in bWritable here,
    // since a read-only twin of a writable folder was left out above, so it doesn't matter which
    // one unique keeps.
    std::sort(vecBinds.begin(), vecBinds.end());
    vecBinds.erase(std::unique(vecBinds.begin(), vecBinds.end(),
                               [](const Bind& a, const Bind& b) { return a.strPath == b.strPath; }),
                   vecBinds.end());
    return vecBinds;
}

std::vector<std::string> SandboxStarter::command(const std::vector<Bind>& p_vecBinds,
                                                 const std::string& p_strState,
                                                 const std::string& p_strScratch, Watchdog& p_objWatchdog)
{
    std::vector<std::string> vecCommand;
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        auto itFound = m_mapCommands.find(p_vecBinds);
        if (itFound == m_mapCommands.end()) {
            std::vector<std::string> vecArgs = {"bash",     m_strSandbox, "--print",   "--state",
                                                kStateMark, "--scratch",  kScratchMark};
            for (const Bind& stBind : p_vecBinds)
                vecArgs.insert(vecArgs.end(), {stBind.bWritable ? "--rw" : "--ro", stBind.strPath});
            // Written beside the scratch folder, not in it, so the parent of p_strScratch must
            // exist by now.
            std::string strOutput = p_strScratch + ".print";
            int nStatus = runToEnd(vecArgs, environmentWith(fs::temp_directory_path().string()), strOutput,
                                   p_objWatchdog);
            std::string strPrinted = vt::readFile(strOutput);
            fs::remove(strOutput);
            if (nStatus != 0) {
                // If the text is empty or all newlines, npos + 1 wraps to 0 and everything is
                // erased.
                strPrinted.erase(strPrinted.find_last_not_of('\n') + 1);
                throw std::runtime_error("cannot start a device sandbox: " + strPrinted);
            }
            std::vector<std::string> vecWords;
            // Each word must end in a NUL: "a\0b\0" gives "a" and "b", while "a\0b" throws and
            // quotes "b". An empty word is kept as an empty argument.
            for (size_t nStart = 0; nStart < strPrinted.size();) {
                size_t nEnd = strPrinted.find('\0', nStart);
                if (nEnd == std::string::npos)
                    throw std::runtime_error("cannot start a device sandbox: tools/sandbox --print wrote " +
                                             strPrinted.substr(nStart));
                vecWords.push_back(strPrinted.substr(nStart, nEnd - nStart));
                nStart = nEnd + 1;
            }
            // Reached only on success, so a set that failed is asked for again by the next call.
            itFound = m_mapCommands.emplace(p_vecBinds, vecWords).first;
        }
        vecCommand = itFound->second;
    }
    for (std::string& strWord : vecCommand)
        strWord = replacedMark(replacedMark(strWord, kStateMark, p_strState), kScratchMark, p_strScratch);
    return vecCommand;
}

void SandboxStarter::makeFolders(const std::string& p_strState, const std::string& p_strScratch)
{
    for (const std::string& strFolder : {p_strState + "/mnt", p_strState + "/hd1", p_strScratch + "/tmp"}) {
        std::string strError;
        if (!vt::makeDirs(strFolder, &strError))
            throw std::runtime_error(strError);
    }
    std::string strMarker = p_strScratch + "/marker";
    std::ofstream objMarker(strMarker, std::ios::binary | std::ios::trunc);
    // The flush forces the few buffered bytes out, so a full disk shows up here and not unnoticed
    // in the destructor.
    if (!(objMarker << "device sandbox\n") || !objMarker.flush())
        throw std::runtime_error("cannot write " + strMarker);
}

}  // namespace vtsim_test
