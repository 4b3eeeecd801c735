// The sensor library's file helpers.
//
// Saves never empty the file they replace: the new content goes to
// "<file>.tmp" in the same folder, is flushed to the flash, is renamed
// over the old file, and the folder is flushed too, so a power cut leaves
// either the old or the new file, and the new one once a save succeeded.

#include "SensorFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "KelFile.h"
#include "SensorDebug.h"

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
    SNS_ASSERT_TEXT("file.open(file_name)", file.open(file_name, KelFile::modeRead), "file_name(%s)",
                    file_name);
    return file.getLength();
}

int loadFromFile(const char* file_name, char* data, INT64 len)
{
    SNS_DEBUG_C(SNS_COLOR_WHITE, "open file:%s\n", file_name);
    KelFile file;
    if (!file.open(file_name, KelFile::modeRead))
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

int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum)
{
    KelFile file;
    SNS_ASSERT_TEXT("file.open(file_name)", file.open(file_name, KelFile::modeRead), "file_name(%s)\n",
                    file_name);
    int nSize = -1;
    if (p_pKeyVal && recordBytes(p_nKeyValNum) <= INT32_MAX)
        nSize = file.read(reinterpret_cast<char*>(p_pKeyVal), static_cast<u32>(recordBytes(p_nKeyValNum)));
    SNS_ASSERT_TEXT("nSize == sizeof(KeyVal)*p_nKeyValNum", nSize == recordBytes(p_nKeyValNum),
                    "file_name(%s) nSize(%d) sizeof(KeyVal) = %d, p_nKeyValNum(%d)\n", file_name, nSize,
                    static_cast<int>(sizeof(KeyVal)), static_cast<int>(p_nKeyValNum));
    file.close();
    return 0;
}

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
    return 0;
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
    return saveToFile(file_name, reinterpret_cast<char*>(&version), sizeof(u32)) > 0 ? 0 : -1;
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
