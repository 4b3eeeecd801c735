#pragma once
// Logging: a file logger with size-based rotation (KelLogger), the
// process-wide system logger with writeSystemLog, and the levelled console
// print consoleLog.

#include <atomic>
#include <cstdint>
#include <string>

#include "KelFile.h"
#include "KelMutex.h"
#include "VtExport.h"

// One record per writeLog: "YYYY-MM-DD hh:mm:ss,[category] text\n". The
// file is opened per record; at maxSize it becomes the backup P.1, the
// older backups moving up to P.N, the oldest dropped. Safe for use from
// several threads, also by several loggers of one path.
class VT_EXPORT KelLogger {
public:
    KelLogger();
    ~KelLogger();
    KelLogger(const KelLogger&) = delete;
    KelLogger& operator=(const KelLogger&) = delete;

    bool init(const char* path, uint32_t maxSize, uint32_t backupCount);
    void writeLog(const char* category, const char* text);

private:
    VT_LOCAL bool rotateIfFull();

    KelFile m_file;  // open only while one record is written
    std::string m_strFileName;
    int32_t m_nBackupNum;
    int32_t m_nMaxSize;
    int32_t m_nCurBackup;  // last backup written (P.1), 0 before the first rotation
    KelMutex m_mutex;  // guards the file work and the fields above
    std::atomic<uint32_t> m_nInitFlag;  // kInitFlag once init has run
};

// The process-wide logger. Nothing initialises it by default; until someone
// does, its records go to consoleLog level 1.
VT_EXPORT KelLogger& getSystemLogger();

// Logs text + ",in " + file + ",line " + line under category.
VT_EXPORT void writeSystemLog(const char* category, const char* text, const char* file, int line);

// printf-style print on standard output with the colour of level, when the
// console settings let level and sourceFile through. Returns the length of
// the formatted text, 0 when suppressed. Texts are cut at 2046 characters.
VT_EXPORT int consoleLog(int level, const char* sourceFile, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Console settings, created on first use: enabled, level 0, no filter, so
// every message of level 1 or higher is suppressed.
struct ConsoleLogConfig {
    static constexpr int kMaxFilter = 50;

    std::atomic<bool> enabled{true};
    std::atomic<int32_t> level{0};
    std::atomic<const char*> filter[kMaxFilter] = {};  // source-file names
    std::atomic<int32_t> filterCount{0};  // 0: no filter
};

VT_EXPORT ConsoleLogConfig& getConsoleLogConfig();

// Changing the settings: for diagnostics and tests. The filter names must
// stay alive while they are in use; at most kMaxFilter are taken.
VT_EXPORT void setConsoleLogLevel(int level);
VT_EXPORT void setConsoleLogEnabled(bool enabled);
VT_EXPORT void setConsoleLogFilter(const char* const* sourceFiles, int count);

// Local time now: style 1 "MM/DD/YYYY hh:mm:ss", others "YYYY-MM-DD hh:mm:ss".
VT_EXPORT std::string currentTimeString(int style);
