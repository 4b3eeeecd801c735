/*
 * Turns inotify events into a list of files written and removed. addFolder puts a watch on a
 * folder and, unless it is limited to one name, goes down into its subfolders; the map from watch
 * descriptor to folder lets take() rebuild full paths. take() drains the queue first and judges
 * the events in a second pass, because a rename shows as two events and both must be known.
 */
#include "FileWatch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "SimError.h"

namespace vtsim {

namespace {

constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

bool isFile(const std::string& p_strPath)
{
    struct stat stInfo {};
    return stat(p_strPath.c_str(), &stInfo) == 0 && S_ISREG(stInfo.st_mode);
}

// A folder of the device itself: a link to one elsewhere is not followed.
bool isOwnFolder(const std::string& p_strPath)
{
    struct stat stInfo {};
    return lstat(p_strPath.c_str(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
}

}  // namespace

FileWatch::FileWatch() : m_nFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_nFd < 0)
        throw SimError(std::string("cannot watch the device's files: ") + strerror(errno));
}

FileWatch::~FileWatch() { close(m_nFd); }

void FileWatch::watchTree(const std::string& p_strRoot) { addFolder(p_strRoot, "", nullptr); }

void FileWatch::watchFile(const std::string& p_strFolder, const std::string& p_strName)
{
    addFolder(p_strFolder, p_strName, nullptr);
}

void FileWatch::addFolder(const std::string& p_strPath, const std::string& p_strOnly,
                          std::vector<FileChange>* p_pFound)
{
    // The kernel returns the same descriptor for a folder already watched, so a later call
    // replaces its entry: watchFile on a folder of a watched tree narrows it to that one file.
    int nWatch = inotify_add_watch(m_nFd, p_strPath.c_str(), kEvents | IN_ONLYDIR);
    if (nWatch < 0)
        throw SimError("cannot watch " + p_strPath + ": " + strerror(errno));
    m_mapFolders[nWatch] = {p_strPath, p_strOnly};
    if (!p_strOnly.empty())
        return;
    // The listing comes after the watch, so a file made between the two is seen by the listing, by
    // an event or by both.
    DIR* pDir = opendir(p_strPath.c_str());
    if (pDir == nullptr)
        return;
    // Collecting the names first closes the directory before the recursion, so deep trees do not
    // pile up open handles, and gives a sorted order.
    std::set<std::string> setNames;
    while (dirent* pEntry = readdir(pDir))
        if (strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0)
            setNames.insert(pEntry->d_name);
    closedir(pDir);
    // A folder that appeared while running may hold files made before its
    // watch: they were written too.
    for (const std::string& strName : setNames) {
        std::string strPath = p_strPath + "/" + strName;
        if (isOwnFolder(strPath))
            addFolder(strPath, "", p_pFound);
        else if (p_pFound != nullptr && isFile(strPath))
            p_pFound->push_back({FileChange::Written, strPath});
    }
}

std::vector<FileChange> FileWatch::take()
{
    struct Event {
        uint32_t nMask;
        uint32_t nCookie;
        std::string strPath;
        // Stays valid although the second pass may add folders: inserting into a std::map does not
        // move its entries.
        const Folder* pFolder;
        std::string strName;
    };
    std::vector<Event> vecEvents;
    alignas(inotify_event) char szBuffer[16384];
    for (;;) {
        ssize_t nRead = read(m_nFd, szBuffer, sizeof(szBuffer));
        // The descriptor does not block, so an empty queue ends the loop with a failed read.
        if (nRead <= 0)
            break;
        for (ssize_t nAt = 0; nAt < nRead;) {
            const inotify_event* pEvent = reinterpret_cast<const inotify_event*>(szBuffer + nAt);
            nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
            auto it = m_mapFolders.find(pEvent->wd);
            // Events without a name concern the watched folder itself, not an entry in it.
            if (it == m_mapFolders.end() || pEvent->len == 0)
                continue;
            std::string strName = pEvent->name;
            vecEvents.push_back(
                {pEvent->mask, pEvent->cookie, it->second.strPath + "/" + strName, &it->second, strName});
        }
    }
    // Both halves of a rename carry the same cookie. A departure whose cookie is also here has a
    // new name in a watched folder and is not reported as removed; one without a partner left the
    // watched folders and is.
    std::set<uint32_t> setRenamed;
    for (const Event& stEvent : vecEvents)
        if (stEvent.nMask & IN_MOVED_TO)
            setRenamed.insert(stEvent.nCookie);

    std::vector<FileChange> vecChanges;
    for (const Event& stEvent : vecEvents) {
        const Folder& stFolder = *stEvent.pFolder;
        if (!stFolder.strOnly.empty() && stEvent.strName != stFolder.strOnly)
            continue;
        if (stEvent.nMask & IN_ISDIR) {
            if (stEvent.nMask & (IN_CREATE | IN_MOVED_TO))
                addFolder(stEvent.strPath, "", &vecChanges);
            continue;
        }
        if (stEvent.nMask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
            // Tests the file as it is now, not as it was at the event: for a.tmp written and
            // renamed to a.xml, the first event finds no a.tmp and only a.xml is reported.
            if (isFile(stEvent.strPath))
                vecChanges.push_back({FileChange::Written, stEvent.strPath});
        } else if ((stEvent.nMask & IN_DELETE) ||
                   ((stEvent.nMask & IN_MOVED_FROM) && setRenamed.count(stEvent.nCookie) == 0)) {
            vecChanges.push_back({FileChange::Removed, stEvent.strPath});
        }
    }
    return vecChanges;
}

}  // namespace vtsim
