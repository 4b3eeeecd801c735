/*
 * Puts trouble around the simulated camera in three ways: a gate in front of the video module,
 * mounts over one folder, and rewritten files. Each notification passes through the gate, which
 * notes it under its mutex and then calls the inner module with the lock released. FlashFaults
 * holds one fault at a time in m_eFault; set() ends the former before making the next, and end()
 * uses that field to choose how to undo it. tamperFile keeps no state and works on the device's
 * files directly. Failed system calls become SimError through failed(), which reads errno.
 */
#include "DeviceFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "DeviceState.h"
#include "Folders.h"
#include "SimError.h"

namespace vtsim {

namespace {

// Names of the full folder's own files: the links that hold every file's
// room and the filler.
const char* const kHeldPrefix = "held-";

// A folder that cannot be opened gives an empty list, just as an empty one does. The names are
// collected before the caller acts, so end() may unlink files while it walks the list.
std::vector<std::string> entries(const std::string& p_strDir)
{
    std::vector<std::string> vecNames;
    DIR* pDir = opendir(p_strDir.c_str());
    if (pDir == nullptr)
        return vecNames;
    while (dirent* pEntry = readdir(pDir))
        if (strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0)
            vecNames.push_back(pEntry->d_name);
    closedir(pDir);
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
}

// lstat does not follow links, so a symbolic link counts as not regular even when it points to a
// file.
bool isRegular(const std::string& p_strPath)
{
    struct stat st;
    return lstat(p_strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular files of a folder, by name, but the full folder's own.
std::map<std::string, std::string> regularFiles(const std::string& p_strDir)
{
    std::map<std::string, std::string> mapFiles;
    for (const std::string& strName : entries(p_strDir)) {
        std::string strPath = p_strDir + "/" + strName;
        if (strName.rfind(kHeldPrefix, 0) != 0 && isRegular(strPath))
            mapFiles[strName] = vt::readFile(strPath);
    }
    return mapFiles;
}

// The message takes errno as it stands, so callers that clean up first save it and put it back.
[[noreturn]] void failed(const std::string& p_strWhat) { throw SimError(p_strWhat + ": " + strerror(errno)); }

void writeWhole(const std::string& p_strPath, const std::string& p_strBytes)
{
    int fd = open(p_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failed("cannot write " + p_strPath);
    size_t nDone = 0;
    // write may take fewer bytes than asked, so the loop goes on from nDone. An empty string skips
    // it and leaves an empty file.
    while (nDone < p_strBytes.size()) {
        ssize_t nWritten = write(fd, p_strBytes.data() + nDone, p_strBytes.size() - nDone);
        if (nWritten <= 0) {
            int nError = errno;
            close(fd);
            errno = nError;
            failed("cannot write " + p_strPath);
        }
        nDone += static_cast<size_t>(nWritten);
    }
    if (fsync(fd) != 0 || close(fd) != 0)
        failed("cannot write " + p_strPath);
}

}  // namespace

int VideoGate::notifySensorParam(int p_nKey, int p_nValue)
{
    int nResult = 0;
    double dDelay = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Noted before the refusal is looked up, so lastTold also gives values that were refused.
        m_mapLastTold[p_nKey] = p_nValue;
        if (m_fnTap)
            m_fnTap(p_nKey, p_nValue);
        auto it = m_mapRefusals.find(p_nKey);
        if (it != m_mapRefusals.end())
            nResult = it->second;
        // Copied out so that the sleep and the inner call run without the lock; a slow module then
        // does not hold up other threads using the gate.
        dDelay = m_dDelay;
    }
    if (dDelay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(dDelay));
    // A refused key still reaches the inner module; only the answer changes. With a refusal of -1
    // and an inner answer of 0, the caller gets -1.
    int nInner = m_objInner.notifySensorParam(p_nKey, p_nValue);
    return nResult != 0 ? nResult : nInner;
}

void VideoGate::refuse(int p_nCmd, int p_nResult)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapRefusals[p_nCmd] = p_nResult;
}

void VideoGate::acceptAll()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapRefusals.clear();
}

std::vector<std::pair<int, int>> VideoGate::refusals()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return {m_mapRefusals.begin(), m_mapRefusals.end()};
}

bool VideoGate::lastTold(int p_nCmd, int& p_nValue)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_mapLastTold.find(p_nCmd);
    if (it == m_mapLastTold.end())
        return false;
    // Written only when the key is found; otherwise the caller's variable keeps its value.
    p_nValue = it->second;
    return true;
}

void VideoGate::forget()
{
    // The delay and the tap stay as they were set.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapRefusals.clear();
    m_mapLastTold.clear();
}

void VideoGate::setTap(std::function<void(int, int)> p_fnTap)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_fnTap = std::move(p_fnTap);
}

void VideoGate::setDelay(double p_dSeconds)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_dDelay = p_dSeconds;
}

const char* flashFaultName(FlashFault p_eFault)
{
    switch (p_eFault) {
    case FlashFault::ReadOnly: return "read-only";
    case FlashFault::Full: return "full";
    case FlashFault::None: break;
    }
    return "ok";
}

FlashFaults::~FlashFaults()
{
    try {
        // end() can throw, and an exception leaving a destructor would terminate the process.
        end();
    } catch (const SimError&) {
        // The mounts go with the process's namespace in any case.
    }
}

void FlashFaults::set(FlashFault p_eFault)
{
    end();
    if (p_eFault == FlashFault::ReadOnly)
        makeReadOnly();
    else if (p_eFault == FlashFault::Full)
        makeFull();
}

void FlashFaults::end()
{
    FlashFault eFault = m_eFault;
    m_eFault = FlashFault::None;
    if (eFault == FlashFault::ReadOnly) {
        if (umount2(m_strDir.c_str(), MNT_DETACH) != 0)
            failed("cannot end the read-only mount of " + m_strDir);
        return;
    }
    if (eFault != FlashFault::Full)
        return;
    // What the library left in the full folder becomes the folder's.
    std::map<std::string, std::string> mapFiles = regularFiles(m_strDir);
    // The files were read just before this because the tmpfs contents go with the mount. From here
    // on the same path names the real folder again.
    if (umount2(m_strDir.c_str(), MNT_DETACH) != 0)
        failed("cannot end the full flash over " + m_strDir);
    for (const std::string& strName : entries(m_strDir)) {
        std::string strPath = m_strDir + "/" + strName;
        // A file missing from the map was removed during the fault, so it is removed here too. If
        // the folder holds a and b and the map only b, a is unlinked and b is rewritten below.
        if (isRegular(strPath) && mapFiles.count(strName) == 0 && unlink(strPath.c_str()) != 0)
            failed("cannot remove " + strPath);
    }
    for (const auto& [strName, strBytes] : mapFiles)
        writeWhole(m_strDir + "/" + strName, strBytes);
}

void FlashFaults::makeReadOnly()
{
    const char* pszDir = m_strDir.c_str();
    if (mount(pszDir, pszDir, nullptr, MS_BIND, nullptr) != 0)
        failed("cannot bind " + m_strDir);
    // A bind mount takes the read-only flag only in a second, remounting call. MS_BIND here limits
    // the change to this mount and leaves the underlying filesystem writable.
    if (mount(nullptr, pszDir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        int nError = errno;
        umount2(pszDir, MNT_DETACH);
        errno = nError;
        failed("cannot make " + m_strDir + " read-only");
    }
    m_eFault = FlashFault::ReadOnly;
}

void FlashFaults::makeFull()
{
    // Read before mounting, since the tmpfs hides the folder's files.
    std::map<std::string, std::string> mapFiles = regularFiles(m_strDir);
    if (mount("tmpfs", m_strDir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        failed("cannot mount a small flash over " + m_strDir);
    m_eFault = FlashFault::Full;
    for (const auto& [strName, strBytes] : mapFiles) {
        std::string strPath = m_strDir + "/" + strName;
        writeWhole(strPath, strBytes);
        // A second hard link keeps the data allocated: unlinking the first name leaves the link
        // count at one and returns no room.
        if (link(strPath.c_str(), (m_strDir + "/" + kHeldPrefix + strName).c_str()) != 0)
            failed("cannot hold " + strPath);
    }
    // Whole pages first, then byte by byte into the last one.
    std::string strFiller = m_strDir + "/" + kHeldPrefix + "filler";
    int fd = open(strFiller.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        failed("cannot fill " + m_strDir);
    static const char kPage[4096] = {0};
    // Both loops end when write fails for lack of room, so that failure is the expected way out.
    while (write(fd, kPage, sizeof(kPage)) > 0) {
    }
    while (write(fd, kPage, 1) > 0) {
    }
    close(fd);
}

void tamperFile(int p_nScheme, FileTamper p_eTamper, u32 p_nRecords)
{
    std::string strPath = p_nScheme < 0 ? devicepath::kVersionFile : schemeFile(p_nScheme);
    if (p_eTamper == FileTamper::Remove) {
        // A file already gone counts as removed.
        if (unlink(strPath.c_str()) != 0 && errno != ENOENT)
            failed("cannot remove " + strPath);
        return;
    }
    if (!isRegular(strPath))
        throw SimError(strPath + " is not there");
    if (p_nScheme < 0) {
        if (p_eTamper != FileTamper::Foreign)
            throw SimError("the version file is made foreign or removed, not short");
        const u32 nOtherVersion = 7;
        writeWhole(strPath,
                   std::string(reinterpret_cast<const char*>(&nOtherVersion), sizeof(nOtherVersion)));
        return;
    }
    std::string strBytes = vt::readFile(strPath);
    // The division drops an incomplete record at the end: if a record took 8 bytes, 100 bytes
    // would give 12 records and lose 4 bytes.
    std::vector<KeyVal> vecRecords(strBytes.size() / sizeof(KeyVal));
    memcpy(static_cast<void*>(vecRecords.data()), strBytes.data(), vecRecords.size() * sizeof(KeyVal));
    if (p_eTamper == FileTamper::Foreign)
        std::reverse(vecRecords.begin(), vecRecords.end());
    else if (p_nRecords < vecRecords.size())
        vecRecords.resize(p_nRecords);
    writeWhole(strPath, std::string(reinterpret_cast<const char*>(vecRecords.data()),
                                    vecRecords.size() * sizeof(KeyVal)));
}

}  // namespace vtsim
