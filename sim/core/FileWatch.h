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

    // Every folder below p_strRoot.
    void watchTree(const std::string& p_strRoot);
    // The one file p_strName of the folder p_strFolder; the rest of the
    // folder is left alone.
    void watchFile(const std::string& p_strFolder, const std::string& p_strName);
    // What happened since the last call. A file written and then renamed is
    // reported once, under its new name; a written file that is gone again
    // is left to the change that took it away.
    std::vector<FileChange> take();

private:
    struct Folder {
        std::string strPath;
        std::string strOnly;  // the one file reported; empty: every file, and the folders below
    };
    void addFolder(const std::string& p_strPath, const std::string& p_strOnly,
                   std::vector<FileChange>* p_pFound);

    int m_nFd = -1;
    std::map<int, Folder> m_mapFolders;  // by watch descriptor
};

}  // namespace vtsim
