// The sensor library's file helpers.
//
// Only regular files are read: a pipe or a device in a file's place must
// not hold up a start. Saves never empty the file they replace: the new
// content goes to "<file>.tmp" in the same folder, is flushed to the
// flash, is renamed over the old file, and the folder is flushed too, so a
// power cut leaves either the old or the new file, and the new one once a
// save succeeded.

#include "SensorFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "KelFile.h"
#include "SensorReport.h"
#include "SySystem.h"

namespace {

constexpr size_t kNumberTextSize = 10;  // room for 9 characters and the NUL

// Two saves of one file must not share its temporary file.
std::mutex g_saveMutex;

INT64 recordBytes(u32 count) { return static_cast<INT64>(sizeof(KeyVal)) * count; }

std::string tempNameOf(const char* file_name) { return std::string(file_name) + ".tmp"; }

// A rename lives in the folder: until the folder reaches the flash, a power
// cut can still bring the old name back.
bool syncFolderOf(const char* file_name)
{
    const char* slash = strrchr(file_name, '/');
    std::string folder = !slash ? "." : slash == file_name ? "/" : std::string(file_name, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

// Writes len bytes to file_name as one replacement; the count written or
// -1. The reports keep naming the target file, not the temporary one: a
// temporary file that cannot be made, or a target that cannot be
// replaced, is the failed open of the target (opened false), and data
// that does not reach the flash is a failed write.
int replaceFile(const char* file_name, const char* data, INT64 len, bool& opened)
{
    opened = false;
    if (!file_name)
        return -1;
    std::lock_guard<std::mutex> guard(g_saveMutex);
    std::string tmp = tempNameOf(file_name);
    KelFile file;
    if (!file.open(tmp.c_str(), KelFile::modeWrite | KelFile::modeTruncate))
        return -1;
    // A length that is no byte count fails as a write, never reads beyond data.
    if (len < 0 || len > INT32_MAX)
        data = nullptr;
    int nSize = file.write(data, static_cast<u32>(len));
    bool synced = nSize == len && file.flush() && fsync(fileno(file.getFileHandle())) == 0;
    synced = file.close() && synced;
    if (!synced) {
        unlink(tmp.c_str());
        opened = true;
        return nSize == len ? -1 : nSize;
    }
    // The content is on the flash before the name moves, so after a power
    // cut the name holds either the old file or the complete new one.
    if (rename(tmp.c_str(), file_name) != 0) {
        unlink(tmp.c_str());
        return -1;
    }
    opened = true;
    return syncFolderOf(file_name) ? nSize : -1;
}

// Reads up to p_nKeyValNum records into p_pKeyVal, reporting a failed open
// and a short read; the bytes read, or -1. Records beyond those read keep
// their contents.
int readRecords(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum)
{
    SNS_REPORTS_AS("keyValFromFile");
    KelFile file;
    SNS_ASSERT_TEXT("file.open(file_name)", openRegularFile(file, file_name), "file_name(%s)\n", file_name);
    int nSize = -1;
    if (p_pKeyVal && recordBytes(p_nKeyValNum) <= INT32_MAX)
        nSize = file.read(reinterpret_cast<char*>(p_pKeyVal), static_cast<u32>(recordBytes(p_nKeyValNum)));
    SNS_ASSERT_TEXT("nSize == sizeof(KeyVal)*p_nKeyValNum", nSize == recordBytes(p_nKeyValNum),
                    "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", file_name, nSize,
                    static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValNum));
    file.close();
    return nSize;
}

// The first of the records whose key is not the factory key of its place;
// p_nRecords when they all are.
u32 firstForeignRecord(const KeyVal* p_pKeyVal, const KeyVal* p_pFactory, u32 p_nRecords)
{
    for (u32 i = 0; i < p_nRecords; ++i)
        if (p_pKeyVal[i].key != p_pFactory[i].key)
            return i;
    return p_nRecords;
}

// The value of the field name in detail: from after the first "=" that
// follows the first occurrence of name up to the first ")" after that
// "=", both excluded; false when one of the three is missing.
bool findDetailField(const char* detail, const char* name, const char*& begin, const char*& end)
{
    if (!detail || !name)
        return false;
    const char* at = strstr(detail, name);
    if (!at)
        return false;
    const char* equals = strchr(at, '=');
    if (!equals)
        return false;
    const char* close = strchr(equals, ')');
    if (!close)
        return false;
    begin = equals + 1;
    end = close;
    return true;
}

}  // namespace

INT64 getFileLen(const char* file_name)
{
    KelFile file;
    SNS_ASSERT_TEXT("file.open(file_name)", openRegularFile(file, file_name), "file_name(%s)", file_name);
    return file.getLength();
}

int loadFromFile(const char* file_name, char* data, INT64 len)
{
    SNS_DEBUG_C(SNS_COLOR_WHITE, "open file:%s\n", file_name);
    KelFile file;
    if (!openRegularFile(file, file_name))
        return -1;
    // A negative length (a missing file's) must never become a huge read.
    if (len < 0 || len > INT32_MAX || (!data && len > 0))
        return -1;
    int nSize = file.read(data, static_cast<u32>(len));
    if (static_cast<INT64>(nSize) != len)
        return -1;
    file.close();
    return nSize;
}

int saveToFile(char* file_name, char* data, INT64 file_len)
{
    bool opened = false;
    int nSize = replaceFile(file_name, data, file_len, opened);
    SNS_ASSERT_TEXT("file.open(file_name, KelFile::modeWrite | KelFile::modeTruncate)", opened,
                    "file_name(%s)\n", file_name);
    SNS_ASSERT_TEXT("file_len == (nSize=file.write(data, file_len))", file_len == nSize, "file_len(%d)\n",
                    static_cast<int>(file_len));
    return nSize;
}

// 0, or -1 when the file could not be opened or held fewer records than
// asked; both are reported, and the records read are in the array.
int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum)
{
    return readRecords(file_name, p_pKeyVal, p_nKeyValNum) == recordBytes(p_nKeyValNum) ? 0 : -1;
}

// 0, or -1 when the records did not reach the flash (reported); the file
// then keeps its old contents.
int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum)
{
    bool opened = false;
    int nSize =
        replaceFile(file_name, reinterpret_cast<const char*>(p_pKeyVal), recordBytes(p_nKeyValSum), opened);
    SNS_ASSERT_TEXT("file.open(file_name, KelFile::modeWrite | KelFile::modeTruncate)", opened,
                    "file_name(%s)\n", file_name);
    SNS_ASSERT_TEXT("nSize == sizeof(KeyVal)*p_nKeyValSum", nSize == recordBytes(p_nKeyValSum),
                    "nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", nSize,
                    static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValSum));
    return opened && nSize == recordBytes(p_nKeyValSum) ? 0 : -1;
}

/*
 * Reads a scheme file as this library writes it: the records carry the
 * factory keys in the factory order. Anything else (random bytes, a file of
 * another program) is unreadable: reported, and p_pKeyVal keeps its values.
 * A file shorter than the scheme, as one of a library with fewer keys,
 * gives its whole records over the first entries. Returns the records
 * taken, p_nKeyValNum for a whole scheme, or -1 when unreadable.
 */
int schemeFromFile(char* file_name, KeyVal* p_pKeyVal, const KeyVal* p_pFactory, u32 p_nKeyValNum)
{
    SNS_REPORTS_AS("keyValFromFile");
    if (!p_pKeyVal || !p_pFactory)
        return -1;
    std::unique_ptr<KeyVal[]> pRead(new (std::nothrow) KeyVal[p_nKeyValNum > 0 ? p_nKeyValNum : 1]);
    if (!pRead)
        return -1;
    int nSize = readRecords(file_name, pRead.get(), p_nKeyValNum);
    if (nSize < 0)
        return -1;
    u32 nRecords = static_cast<u32>(nSize) / sizeof(KeyVal);
    u32 nForeign = firstForeignRecord(pRead.get(), p_pFactory, nRecords);
    SNS_ASSERT(nForeign == nRecords, "file_name(%s) record(%u) key(%u), factory key(%u)\n", file_name,
               nForeign, pRead[nForeign].key, p_pFactory[nForeign].key);
    if (nForeign < nRecords)
        return -1;
    memcpy(static_cast<void*>(p_pKeyVal), pRead.get(), sizeof(KeyVal) * nRecords);
    return static_cast<int>(nRecords);
}

// The temporary file of a save that a cut ended before its rename.
void removeLeftoverSave(const char* file_name)
{
    if (!file_name)
        return;
    std::lock_guard<std::mutex> guard(g_saveMutex);
    unlink(tempNameOf(file_name).c_str());
}

int getVersion(u32* version)
{
    if (!version)
        return -1;
    return loadFromFile(SNS_VERSION_FILE, reinterpret_cast<char*>(version), sizeof(u32)) > 0 ? 0 : -1;
}

int setVersion(u32 version)
{
    char file_name[] = SNS_VERSION_FILE;
    return saveToFile(file_name, reinterpret_cast<char*>(&version), sizeof(u32)) == sizeof(u32) ? 0 : -1;
}

// The version file holding version: 0 when it did, or does now that it was
// written afresh (it was missing, of another version, short, or no regular
// file); -1, with the reports of the save, when it cannot be made to.
int keepVersion(u32 version)
{
    u32 stored = 0;
    if (getVersion(&stored) == 0 && stored == version)
        return 0;
    return setVersion(version);
}

// The version file gone for good: unlinked and the folder flushed, so that
// no power cut brings it back. 0, also when there was none; -1 when it
// stays or its removal may not have reached the flash.
int removeVersion()
{
    if (unlink(SNS_VERSION_FILE) != 0)
        return errno == ENOENT ? 0 : -1;
    return syncFolderOf(SNS_VERSION_FILE) ? 0 : -1;
}

// Every saved scheme, through the shell: the parameter files of every
// configuration folder.
void removeSavedSchemes() { sy_system("rm -rf /mnt/mtd/code/config*/sensor*", 30); }

// Only a regular file is opened for reading: a pipe would hold the open
// until a writer comes, a device could read without end.
bool openRegularFile(KelFile& file, const char* file_name)
{
    struct stat st;
    if (!file_name || stat(file_name, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return file.open(file_name, KelFile::modeRead);
}

int getDetailFieldTou32(const char* detail, const char* name, u32* value)
{
    const char* begin;
    const char* end;
    if (!value || !findDetailField(detail, name, begin, end))
        return -1;
    // Values longer than the number text are cut to its 9 characters.
    char text[kNumberTextSize] = {0};
    size_t n = static_cast<size_t>(end - begin);
    memcpy(text, begin, n < sizeof(text) - 1 ? n : sizeof(text) - 1);
    *value = static_cast<u32>(strtol(text, nullptr, 10));
    return 0;
}

int getDetailFieldToStr(const char* detail, const char* name, char* value, u32 value_size)
{
    const char* begin;
    const char* end;
    if (!value || !findDetailField(detail, name, begin, end))
        return -1;
    // The caller's zeroed buffer keeps its last byte, so it stays a string.
    size_t room = value_size > 0 ? value_size - 1 : 0;
    size_t n = static_cast<size_t>(end - begin);
    memcpy(value, begin, n < room ? n : room);
    return 0;
}
