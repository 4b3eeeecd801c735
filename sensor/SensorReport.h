#pragma once
// Reports of the sensor library: levelled, coloured prints on standard
// output and assertion failure reports, governed by the debug sign file
// "/mnt/mtd/sign/Debug.sign" (line 1: debug level, line 2: assertion
// switch), which is read again before every single report.
//
// Call sites use the macros below, one line each:
//
//   SNS_DEBUG(fmt, ...)            "[sensor dbg]" header print, level above 5
//   SNS_DEBUG_C(colour, fmt, ...)  the same in another colour
//   SNS_INFO(fmt, ...)             "[sensor info]", level above 6
//   SNS_INFO_C(colour, fmt, ...)   the same in another colour
//   SNS_WARN(fmt, ...)             "[sensor warn]", level above 3, also logged
//   SNS_ERROR(fmt, ...)            "[sensor err]", level above 5
//   SNS_PRINT(colour, fmt, ...)    plain print without header, level above 5
//   SNS_ASSERT(cond)               assertion check; the condition text is the
//   SNS_ASSERT(cond, fmt, ...)       source text of cond, the optional format
//                                    makes the detail line
//   SNS_ASSERT_TEXT(text, cond, ...) the same with the condition text given
//
// A failed check prints and logs its report (unless the debug level is
// negative) and the caller goes on with the next statement; only when the
// assertion switch is on does it end the process through the standard
// assertion failure. The reports name the source file (its base name), the
// operation and the line of the call site.
//
// The operation ("fun:") is the function the report is made in, unless that
// function is a helper of an operation: a helper names the operation it
// reports for on its first line,
//
//   SNS_REPORTS_AS("keyValFromFile");
//
// which holds for the rest of its body. Field engineers filter the error
// log by these names, so moving a report into a helper must not change
// them.

#include "SensorDebug.h"

// ANSI colours of the prints.
enum : int {
    SNS_COLOR_PLAIN = 0,
    SNS_COLOR_RED = 31,
    SNS_COLOR_GREEN = 32,
    SNS_COLOR_MAGENTA = 35,
    SNS_COLOR_WHITE = 37,
};

// The four header print kinds.
enum SensorPrintKind : int {
    SNS_PRINT_DBG,
    SNS_PRINT_INFO,
    SNS_PRINT_WARN,
    SNS_PRINT_ERR,
};

// Size of the buffer a report text is formatted into before it is logged;
// longer texts are cut.
#define SNS_REPORT_BUF_SIZE 500

// True when a print of this kind shows at the present debug level (the
// sign file is read for it), for callers whose message is costly to build.
bool sensorPrintShown(SensorPrintKind kind);

void sensorHeaderPrint(SensorPrintKind kind, int colour, const char* file, const char* fun, int line,
                       const char* format, ...) __attribute__((format(printf, 6, 7)));
void sensorPlainPrint(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sensorAssertFailed(const char* cond, const char* file, const char* fun, const char* signature, int line);
void sensorAssertFailed(const char* cond, const char* file, const char* fun, const char* signature, int line,
                        const char* format, ...) __attribute__((format(printf, 6, 7)));

#define SNS_SOURCE_FILE __FILE_NAME__

// No helper's name given: the reporting function's own. A local of the same
// name, declared by SNS_REPORTS_AS, hides this one. The default is a
// function rather than a variable: a local that hides a variable is taken
// for a slip (-Wshadow), one that hides a function is not, and
// snsOperation tells the two apart by their types.
constexpr const char* sns_reporting_operation() { return nullptr; }
#define SNS_REPORTS_AS(operation) constexpr const char* sns_reporting_operation = operation
constexpr const char* snsOperation(const char* p_pszGiven, const char* p_pszFunction)
{
    return p_pszGiven != nullptr ? p_pszGiven : p_pszFunction;
}
constexpr const char* snsOperation(const char* (*p_fnDefault)(), const char* p_pszFunction)
{
    return snsOperation(p_fnDefault(), p_pszFunction);
}
#define SNS_OPERATION (snsOperation(sns_reporting_operation, __func__))

#define SNS_DEBUG(format, ...) SNS_DEBUG_C(SNS_COLOR_PLAIN, format, ##__VA_ARGS__)
#define SNS_DEBUG_C(colour, format, ...)                                                                     \
    sensorHeaderPrint(SNS_PRINT_DBG, colour, SNS_SOURCE_FILE, SNS_OPERATION, __LINE__, format, ##__VA_ARGS__)
#define SNS_INFO(format, ...) SNS_INFO_C(SNS_COLOR_PLAIN, format, ##__VA_ARGS__)
#define SNS_INFO_C(colour, format, ...)                                                                      \
    sensorHeaderPrint(SNS_PRINT_INFO, colour, SNS_SOURCE_FILE, SNS_OPERATION, __LINE__, format, ##__VA_ARGS__)
#define SNS_WARN(format, ...)                                                                                \
    sensorHeaderPrint(SNS_PRINT_WARN, SNS_COLOR_PLAIN, SNS_SOURCE_FILE, SNS_OPERATION, __LINE__, format,     \
                      ##__VA_ARGS__)
#define SNS_ERROR(format, ...)                                                                               \
    sensorHeaderPrint(SNS_PRINT_ERR, SNS_COLOR_PLAIN, SNS_SOURCE_FILE, SNS_OPERATION, __LINE__, format,      \
                      ##__VA_ARGS__)
#define SNS_PRINT(colour, format, ...) sensorPlainPrint(colour, format, ##__VA_ARGS__)

#define SNS_ASSERT(cond, ...) SNS_ASSERT_TEXT(#cond, cond, ##__VA_ARGS__)
#define SNS_ASSERT_TEXT(text, cond, ...)                                                                     \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            sensorAssertFailed(text, SNS_SOURCE_FILE, SNS_OPERATION, __PRETTY_FUNCTION__, __LINE__,          \
                               ##__VA_ARGS__);                                                               \
    } while (0)
