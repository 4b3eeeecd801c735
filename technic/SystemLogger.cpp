#include "SystemLogger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr uint32_t kInitFlag = 0x99887766;
// Lock position the device's lock diagnostics have always shown for writeLog.
constexpr int kWriteLogLockLine = 44;
constexpr unsigned char kAppendCreate = KelFile::modeWrite | KelFile::modeCreate;
constexpr int kConsoleBufferSize = 2048;

const char* orEmpty(const char* text) { return text ? text : ""; }

const char* colourOf(int level)
{
    switch (level) {
    case 1: return "\033[0;31;1m";
    case 2: return "\033[0;33m";
    case 3: return "\033[0;32m";
    default: return "";
    }
}

int32_t clampToInt32(uint32_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

// Rotations of every logger of the process, whatever their paths: loggers
// made per record rotate one log in turn, and a rotation must not move a
// log that another one has just replaced. Taken under a logger's m_mutex,
// nothing else is taken under it.
std::mutex g_rotationMutex;

bool stillFull(const std::string& path, int32_t maxSize)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size >= maxSize;
}

std::string backupName(const std::string& path, int32_t index) { return path + "." + std::to_string(index); }

}  // namespace

// ---- KelLogger ------------------------------------------------------------

KelLogger::KelLogger() : m_nBackupNum(0), m_nMaxSize(0), m_nCurBackup(0), m_nInitFlag(0) {}

KelLogger::~KelLogger() { m_nInitFlag.store(0, std::memory_order_release); }

// Refuses a null or empty path (the logger stays as it was). A backup
// count of 0 is taken as 1, so that rotation always has a file to move the
// log to; sizes beyond the signed range are capped.
bool KelLogger::init(const char* path, uint32_t maxSize, uint32_t backupCount)
{
    if (!path || !*path)
        return false;
    KelMutexLocker lock(m_mutex, __FILE__, __LINE__);
    m_strFileName = path;
    m_nMaxSize = clampToInt32(maxSize);
    m_nBackupNum = backupCount == 0 ? 1 : clampToInt32(backupCount);
    m_nCurBackup = 0;
    m_nInitFlag.store(kInitFlag, std::memory_order_release);
    return true;
}

// Runs with the file open for append and the mutex held. At the limit the
// backups that exist move one place up (P.2 to P.3, P.1 to P.2; the oldest
// is dropped), the log becomes P.1 and a fresh log is opened. The order
// lives on disk, not in this object, so loggers made per record keep every
// backup too. The backup index moves only when that reopen worked. False
// means the record must be dropped.
bool KelLogger::rotateIfFull()
{
    const int64_t length = m_file.getLength();
    if (length < 0)
        return false;
    if (length < m_nMaxSize)
        return true;
    m_file.close();
    {
        std::lock_guard<std::mutex> rotation(g_rotationMutex);
        // Another logger of this path may have rotated it since it was opened.
        if (stillFull(m_strFileName, m_nMaxSize)) {
            // The backups up to the first free place move; so a rotation
            // costs what is on disk, whatever the backup count.
            int32_t nFree = 1;
            while (nFree < m_nBackupNum && access(backupName(m_strFileName, nFree).c_str(), F_OK) == 0)
                ++nFree;
            for (int32_t i = nFree - 1; i >= 1; --i)
                rename(backupName(m_strFileName, i).c_str(), backupName(m_strFileName, i + 1).c_str());
            rename(m_strFileName.c_str(), backupName(m_strFileName, 1).c_str());
        }
        if (!m_file.open(m_strFileName.c_str(), kAppendCreate))
            return false;
    }
    m_nCurBackup = 1;
    return true;
}

// The record is built before the lock. The size check comes before the
// write, so a log may pass its limit by one record. File failures drop the
// record silently; the next call tries again.
void KelLogger::writeLog(const char* category, const char* text)
{
    std::string record = currentTimeString(2);
    record += ",[";
    record += orEmpty(category);
    record += "] ";
    record += orEmpty(text);
    record += '\n';

    if (m_nInitFlag.load(std::memory_order_acquire) != kInitFlag) {
        consoleLog(1, __FILE__, "Logger is not inition,%s", record.c_str());
        return;
    }

    KelMutexLocker lock(m_mutex, __FILE__, kWriteLogLockLine);
    if (!m_file.open(m_strFileName.c_str(), kAppendCreate))
        return;
    if (!rotateIfFull()) {
        m_file.close();
        return;
    }
    // The record goes out in one write; a stream buffer would only cost the
    // stdio layer an extra status call to size it.
    setvbuf(m_file.getFileHandle(), nullptr, _IONBF, 0);
    m_file.write(record.data(), static_cast<unsigned int>(record.size()));
    m_file.flush();
    m_file.close();
}

// ---- System logger --------------------------------------------------------

KelLogger& getSystemLogger()
{
    static KelLogger s_logger;
    return s_logger;
}

namespace {
// Constructs the system logger before main, as the device's programs expect.
KelLogger& g_systemLoggerAtStart = getSystemLogger();
}  // namespace

void writeSystemLog(const char* category, const char* text, const char* file, int line)
{
    std::string message = orEmpty(text);
    message += ",in ";
    message += orEmpty(file);
    message += ",line ";
    message += std::to_string(line);
    getSystemLogger().writeLog(category, message.c_str());
}

// ---- Console log ----------------------------------------------------------

ConsoleLogConfig& getConsoleLogConfig()
{
    static ConsoleLogConfig s_config;
    return s_config;
}

void setConsoleLogLevel(int level) { getConsoleLogConfig().level.store(level, std::memory_order_relaxed); }

void setConsoleLogEnabled(bool enabled)
{
    getConsoleLogConfig().enabled.store(enabled, std::memory_order_relaxed);
}

// The count is published last, so a concurrent consoleLog sees only
// entries that were stored.
void setConsoleLogFilter(const char* const* sourceFiles, int count)
{
    ConsoleLogConfig& config = getConsoleLogConfig();
    if (!sourceFiles || count < 0)
        count = 0;
    if (count > ConsoleLogConfig::kMaxFilter)
        count = ConsoleLogConfig::kMaxFilter;
    config.filterCount.store(0, std::memory_order_release);
    for (int i = 0; i < ConsoleLogConfig::kMaxFilter; ++i)
        config.filter[i].store(i < count ? sourceFiles[i] : nullptr, std::memory_order_relaxed);
    config.filterCount.store(count, std::memory_order_release);
}

namespace {

bool passesFilter(const ConsoleLogConfig& config, const char* sourceFile)
{
    const int count = config.filterCount.load(std::memory_order_acquire);
    if (count == 0)
        return true;
    for (int i = 0; i < count && i < ConsoleLogConfig::kMaxFilter; ++i) {
        const char* name = config.filter[i].load(std::memory_order_relaxed);
        if (!name)
            return false;
        if (sourceFile && strcmp(name, sourceFile) == 0)
            return true;
    }
    return false;
}

}  // namespace

// Colour and text go out under one stdout lock, so lines of two threads do
// not mix. No reset sequence follows the text.
int consoleLog(int level, const char* sourceFile, const char* format, ...)
{
    ConsoleLogConfig& config = getConsoleLogConfig();
    if (!config.enabled.load(std::memory_order_relaxed) ||
        config.level.load(std::memory_order_relaxed) < level)
        return 0;
    if (!format)
        return 0;

    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 1) {
        va_end(args);
        return length;
    }
    char text[kConsoleBufferSize] = {};
    vsnprintf(text, kConsoleBufferSize - 1, format, args);
    va_end(args);

    if (passesFilter(config, sourceFile)) {
        flockfile(stdout);
        fputs(colourOf(level), stdout);
        fputs(text, stdout);
        funlockfile(stdout);
    }
    return length;
}

// ---- Time -----------------------------------------------------------------

namespace {
// The C library guards its zone data with an internal lock that thread
// checkers cannot see; taking ours around tzset and localtime_r keeps the
// loggers of several threads visibly ordered. Ready before main.
KeyedMutex g_timeMutex = KEYED_MUTEX_INITIALIZER;
}  // namespace

// tzset first, so a changed time zone takes effect on the next call.
std::string currentTimeString(int style)
{
    struct tm local = {};
    g_timeMutex.lock();
    tzset();
    const time_t now = time(nullptr);
    localtime_r(&now, &local);
    g_timeMutex.unlock();
    char text[64];
    if (style == 1)
        snprintf(text, sizeof(text), "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    else
        snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
