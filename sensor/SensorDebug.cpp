// Sensor diagnostics: the debug sign file, the prints and the assertion
// failure report.

#include "SensorReport.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KelFile.h"
#include "SensorFileInternal.h"
#include "SensorNumber.h"
#include "SystemLogger.h"

// The C library's assertion failure, declared here because <assert.h>
// hides it in builds with NDEBUG.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((noreturn));

int32_t g_nDebugLevel = 1;
bool g_bEnAssert = false;
static_assert(sizeof(g_bEnAssert) == 1, "the assertion switch is one byte");

namespace {

// The switches are plain exported globals that any reporting thread
// rewrites without a lock; our own accesses are relaxed atomics so that
// concurrent reports never form a data race.
int32_t debugLevel() { return __atomic_load_n(&g_nDebugLevel, __ATOMIC_RELAXED); }
bool assertEnabled() { return __atomic_load_n(&g_bEnAssert, __ATOMIC_RELAXED); }
void setSwitches(int32_t level, bool enAssert)
{
    __atomic_store_n(&g_nDebugLevel, level, __ATOMIC_RELAXED);
    __atomic_store_n(&g_bEnAssert, enAssert, __ATOMIC_RELAXED);
}

// A line without its line end is what the empty-line rule looks at.
bool isEmptyLine(const std::string& line) { return line.find_first_not_of("\r\n") == std::string::npos; }

struct PrintKindRow {
    const char* tag;
    int32_t above;  // printed when the debug level is above this
    bool logged;  // also written to the sensor error log
};

const PrintKindRow kPrintKinds[] = {
    /* SNS_PRINT_DBG  */ {"[sensor dbg]", 5, false},
    /* SNS_PRINT_INFO */ {"[sensor info]", 6, false},
    /* SNS_PRINT_WARN */ {"[sensor warn]", 3, true},
    /* SNS_PRINT_ERR  */ {"[sensor err]", 5, false},
};

constexpr int32_t kPlainAbove = 5;
constexpr uint32_t kErrorLogSize = 10240;
constexpr uint32_t kErrorLogBackups = 3;

bool reportAbove(int32_t level)
{
    updateDebugLevel();
    return debugLevel() > level;
}

void colourOpen(int colour) { printf("\033[%dm\033[%dm", 0, colour); }
void colourClose() { fputs("\033[0m", stdout); }

// One logger per report, as every reporting thread does for itself.
void logRecords(const char* category, const char* first, const char* second)
{
    KelLogger logger;
    logger.init(SNS_ERROR_LOG_FILE, kErrorLogSize, kErrorLogBackups);
    logger.writeLog(category, first);
    if (second)
        logger.writeLog(category, second);
}

void formatInto(char (&buf)[SNS_REPORT_BUF_SIZE], const char* format, va_list args)
{
    buf[0] = '\0';
    if (format)
        vsnprintf(buf, sizeof(buf), format, args);
}

void positionText(char (&buf)[SNS_REPORT_BUF_SIZE], const char* file, const char* fun, int line)
{
    snprintf(buf, sizeof(buf), "file:%s fun:%s line:%d\n", file, fun, line);
}

void assertReport(const char* cond, const char* file, const char* fun, const char* signature, int line,
                  const char* detail)
{
    char text[SNS_REPORT_BUF_SIZE];
    updateDebugLevel();
    if (debugLevel() >= 0) {
        colourOpen(SNS_COLOR_RED);
        printf("%s file:%s fun:%s line:%d\n", "[sensor assert]", file, fun, line);
        printf("%s   ~~~Assertion failed.\n", cond);
        colourClose();
        char position[SNS_REPORT_BUF_SIZE];
        positionText(position, file, fun, line);
        snprintf(text, sizeof(text), "%s   ~~~Assertion failed.\n", cond);
        logRecords("[sensor assert]", position, text);
    }
    updateDebugLevel();
    if (debugLevel() >= 0) {
        colourOpen(SNS_COLOR_RED);
        fputs(detail, stdout);
        colourClose();
        logRecords("[sensor assert]", detail, nullptr);
    }
    if (!assertEnabled())
        return;
    // abort() does not flush: the console must still show the report.
    fflush(stdout);
    __assert_fail("bRet", file, static_cast<unsigned int>(line), signature);
}

}  // namespace

void updateDebugLevel()
{
    if (access(SNS_DEBUG_SIGN_FILE, F_OK) != 0) {
        setSwitches(1, false);
        return;
    }
    // A sign file that is no regular file (a pipe would hold every report)
    // counts as one that cannot be opened.
    KelFile file;
    if (!openRegularFile(file, SNS_DEBUG_SIGN_FILE))
        return;
    std::string line = KelFile::ReadOneLine(file.getFileHandle());
    int32_t level = isEmptyLine(line) ? 1 : decimal32(line.c_str());
    line = KelFile::ReadOneLine(file.getFileHandle());
    bool enAssert = isEmptyLine(line) ? false : decimal32(line.c_str()) != 0;
    setSwitches(level, enAssert);
    file.close();
}

bool sensorPrintShown(SensorPrintKind kind) { return reportAbove(kPrintKinds[kind].above); }

void sensorHeaderPrint(SensorPrintKind kind, int colour, const char* file, const char* fun, int line,
                       const char* format, ...)
{
    const PrintKindRow& row = kPrintKinds[kind];
    if (!reportAbove(row.above))
        return;
    va_list args;
    va_start(args, format);
    va_list logArgs;
    va_copy(logArgs, args);
    colourOpen(colour);
    printf("%s file:%s fun:%s line:%d\n", row.tag, file, fun, line);
    vprintf(format, args);
    colourClose();
    va_end(args);
    if (row.logged) {
        char position[SNS_REPORT_BUF_SIZE];
        char text[SNS_REPORT_BUF_SIZE];
        positionText(position, file, fun, line);
        formatInto(text, format, logArgs);
        logRecords(row.tag, position, text);
    }
    va_end(logArgs);
}

void sensorPlainPrint(int colour, const char* format, ...)
{
    if (!reportAbove(kPlainAbove))
        return;
    va_list args;
    va_start(args, format);
    colourOpen(colour);
    vprintf(format, args);
    colourClose();
    va_end(args);
}

void sensorAssertFailed(const char* cond, const char* file, const char* fun, const char* signature, int line)
{
    assertReport(cond, file, fun, signature, line, "");
}

void sensorAssertFailed(const char* cond, const char* file, const char* fun, const char* signature, int line,
                        const char* format, ...)
{
    char detail[SNS_REPORT_BUF_SIZE];
    va_list args;
    va_start(args, format);
    formatInto(detail, format, args);
    va_end(args);
    assertReport(cond, file, fun, signature, line, detail);
}
