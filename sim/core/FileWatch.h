#pragma once
// Which files of the device were written or removed, in the order it
// happened, from the kernel's notifications (inotify) on the folders of
// the camera's flash and disk. Folders made later are watched as they
// appear. Taken by one thread at a time.

#include <map>
#include <string>
#include <vector>

namespace vtsim {

struct FileChange {
    enum Kind { Written, Removed };
    Kind eKind;
    std::string strPath;
};

class FileWatch {
public:
    // Throws SimError when the kernel gives no notifications.
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Every folder below p_strRoot, or (p_bTree false) the folder alone;
    // files whose name starts with p_strIgnore are not reported.
    void watch(const std::string& p_strRoot, bool p_bTree, const std::string& p_strIgnore = "");
    // What happened since the last call. A file written and then renamed is
    // reported once, under its new name; a written file that is gone again
    // is left to the change that took it away.
    std::vector<FileChange> take();

private:
    struct Folder {
        std::string strPath;
        bool bTree;
        std::string strIgnore;
    };
    void addFolder(const std::string& p_strPath, bool p_bTree, const std::string& p_strIgnore,
                   std::vector<FileChange>* p_pFound);

    int m_nFd = -1;
    std::map<int, Folder> m_mapFolders;  // by watch descriptor
};

}  // namespace vtsim
