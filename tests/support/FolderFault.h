#pragma once
// A folder of the private device that refuses writes for one scope, as a
// camera's flash does when it is read-only or full. The mounts live in
// this test process's own mount namespace, the device sandbox's, and are
// gone with the scope (or with the process); the machine never sees them.
//
//   ReadOnly  the folder bound read-only over itself: its files stay
//             readable, nothing can be made, changed or removed;
//   Full      a small tmpfs over the folder holding a copy of its files,
//             filled up to the last byte. Each file is hard-linked aside
//             ("held-<name>"), so removing it frees no room either.
//
// What is written inside a full folder goes with it; the folder shows its
// own files again afterwards. Mounting needs the sandbox's privileges: a
// fault that could not be made says why in error().

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DeviceSandbox.h"

namespace vt {

class FolderFault {
public:
    enum Kind { ReadOnly, Full };

    FolderFault(const std::string& p_strDir, Kind p_eKind) : m_strDir(p_strDir)
    {
        if (!inDeviceSandbox()) {
            m_strError = "not inside the device sandbox";
            return;
        }
        if (p_eKind == ReadOnly)
            makeReadOnly();
        else
            makeFull();
    }
    ~FolderFault()
    {
        if (m_bMounted)
            umount2(m_strDir.c_str(), MNT_DETACH);
    }
    FolderFault(const FolderFault&) = delete;
    FolderFault& operator=(const FolderFault&) = delete;

    bool active() const { return m_bMounted && m_strError.empty(); }
    const std::string& error() const { return m_strError; }

    // A full folder gets its room back (the held links and the filler go);
    // it stays mounted, with what was written inside it.
    void makeRoom()
    {
        for (const std::string& name : entries())
            if (name.rfind("held-", 0) == 0)
                unlink((m_strDir + "/" + name).c_str());
    }

private:
    std::vector<std::string> entries() const
    {
        std::vector<std::string> vecNames;
        DIR* pDir = opendir(m_strDir.c_str());
        if (!pDir)
            return vecNames;
        while (dirent* pEntry = readdir(pDir))
            if (strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0)
                vecNames.push_back(pEntry->d_name);
        closedir(pDir);
        return vecNames;
    }

    bool fail(const std::string& p_strWhat)
    {
        m_strError = p_strWhat + ": " + strerror(errno);
        return false;
    }

    void makeReadOnly()
    {
        const char* dir = m_strDir.c_str();
        if (mount(dir, dir, nullptr, MS_BIND, nullptr) != 0) {
            fail("bind " + m_strDir);
            return;
        }
        m_bMounted = true;
        if (mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            fail("read-only remount of " + m_strDir);
    }

    void makeFull()
    {
        std::vector<std::pair<std::string, std::string>> vecFiles;
        for (const std::string& name : entries()) {
            struct stat st;
            if (stat((m_strDir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                vecFiles.emplace_back(name, readFile(m_strDir + "/" + name));
        }
        if (mount("tmpfs", m_strDir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
            fail("tmpfs over " + m_strDir);
            return;
        }
        m_bMounted = true;
        for (const auto& [name, bytes] : vecFiles) {
            const std::string path = m_strDir + "/" + name;
            if (!writeFile(path, bytes) || link(path.c_str(), (m_strDir + "/held-" + name).c_str()) != 0) {
                fail("copy of " + path);
                return;
            }
        }
        fillUp();
    }

    // Whole pages first, then byte by byte into the last one.
    void fillUp()
    {
        int fd = open((m_strDir + "/held-filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail("filler");
            return;
        }
        static const char kPage[4096] = {0};
        while (write(fd, kPage, sizeof(kPage)) > 0) {
        }
        while (write(fd, kPage, 1) > 0) {
        }
        close(fd);
    }

    std::string m_strDir;
    std::string m_strError;
    bool m_bMounted = false;
};

}  // namespace vt
