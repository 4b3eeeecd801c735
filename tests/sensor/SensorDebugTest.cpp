// Sensor diagnostics: the debug sign file, the exact bytes of every print
// kind, the level gates, the error log records and the end of the process
// on a failed check with the assertion switch on.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaptureStdout.h"
#include "DeviceSandbox.h"
#include "FifoWatch.h"
#include "SensorReport.h"

namespace {

const char* const kSign = "/mnt/mtd/sign/Debug.sign";
const char* const kLog = "/mnt/mtd/log/SensorError.log";

// A failed ASSERT here leaves only this helper, not the test that called it; the test runs on with
// whatever sign file there is.
void writeSign(const std::string& text)
{
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/sign"));
    ASSERT_TRUE(vt::writeFile(kSign, text));
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class SensorDebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/log"));
        // The level and the switch are globals that outlive a test. Reading them again with the
        // sign file gone brings back level 1 and the switch off, whatever the test before left.
        updateDebugLevel();
    }
};

TEST_F(SensorDebugTest, SignFileSetsLevelAndAssertionSwitch)
{
    // The first line gives the level, the second the switch. An empty or missing line means the
    // default (1, off), and a lone carriage return counts as empty, but text without digits reads
    // as 0: "abc" gives level 0, not 1. Numbers out of range stop at the int32_t limits.
    struct Case {
        const char* name;
        std::string text;
        int32_t level;
        bool enAssert;
    } cases[] = {
        {"six and one", "6\n1\n", 6, true},
        {"one line without line end", "6", 6, false},
        {"empty file", "", 1, false},
        {"empty first line", "\n1\n", 1, true},
        {"empty second line", "8\n\n", 8, false},
        {"blanks, sign and text", "  +7 trailing\n  -2 x\n", 7, true},
        {"minus one", "-1\n1\n", -1, true},
        {"no digits", "abc\nxyz\n", 0, false},
        {"zero switch", "4\n0\n", 4, false},
        {"crlf lines", "5\r\n1\r\n", 5, true},
        {"blank crlf lines", "\r\n\r\n", 1, false},
        {"further lines ignored", "2\n0\n9\n9\n", 2, false},
        {"huge number", std::string(100000, '9') + "\n1\n", INT32_MAX, true},
        {"huge negative", "-" + std::string(5000, '8') + "\n", INT32_MIN, false},
    };
    for (const auto& c : cases) {
        writeSign(c.text);
        // Both switches start at values the case does not expect, so an update that leaves one of
        // them untouched fails.
        g_nDebugLevel = 12345;
        g_bEnAssert = !c.enAssert;
        updateDebugLevel();
        EXPECT_EQ(c.level, g_nDebugLevel) << c.name;
        EXPECT_EQ(c.enAssert, g_bEnAssert) << c.name;
    }
    ASSERT_EQ(0, unlink(kSign));
    updateDebugLevel();
    EXPECT_EQ(1, g_nDebugLevel) << "removing the file restores the defaults";
    EXPECT_FALSE(g_bEnAssert);
}

TEST_F(SensorDebugTest, ExactBytesOfEveryPrintKind)
{
    // Level 7 is the lowest that lets every kind through, as info needs more than 6. The 0 on the
    // second line keeps the failing assertions below from ending the test process.
    writeSign("7\n0\n");
    struct Case {
        const char* name;
        void (*report)();
        std::string expected;
    };
    // Each report and its expected text name the same source line.
    static int line;
    const std::string at = " file:SensorDebugTest.cpp fun:operator() line:";
    // One line per case: the report and its line number must stay together.
    // clang-format off
    const Case cases[] = {
        {"debug", [] { line = __LINE__; SNS_DEBUG("value %d\n", 5); },
         "\033[0m\033[0m[sensor dbg]" + at + "%L\nvalue 5\n\033[0m"},
        {"white debug", [] { line = __LINE__; SNS_DEBUG_C(SNS_COLOR_WHITE, "open file:%s\n", "/x"); },
         "\033[0m\033[37m[sensor dbg]" + at + "%L\nopen file:/x\n\033[0m"},
        {"info", [] { line = __LINE__; SNS_INFO("%s\n", "text"); },
         "\033[0m\033[0m[sensor info]" + at + "%L\ntext\n\033[0m"},
        {"magenta info", [] { line = __LINE__; SNS_INFO_C(SNS_COLOR_MAGENTA, "%s\n", "<a/>"); },
         "\033[0m\033[35m[sensor info]" + at + "%L\n<a/>\n\033[0m"},
        {"warning", [] { line = __LINE__; SNS_WARN("check %u\n", 8u); },
         "\033[0m\033[0m[sensor warn]" + at + "%L\ncheck 8\n\033[0m"},
        {"error", [] { line = __LINE__; SNS_ERROR("ia_ret=%d\n", -4); },
         "\033[0m\033[0m[sensor err]" + at + "%L\nia_ret=-4\n\033[0m"},
        {"plain green", [] { line = __LINE__; SNS_PRINT(SNS_COLOR_GREEN, "m(%u)\n", 3u); },
         "\033[0m\033[32mm(3)\n\033[0m"},
        {"assertion with detail", [] { int x = 2; line = __LINE__; SNS_ASSERT(x == 3, "x(%d)", x); },
         "\033[0m\033[31m[sensor assert]" + at + "%L\nx == 3   ~~~Assertion failed.\n\033[0m"
         "\033[0m\033[31mx(2)\033[0m"},
        {"assertion without detail", [] { line = __LINE__; SNS_ASSERT_TEXT("NULL != p", false); },
         "\033[0m\033[31m[sensor assert]" + at + "%L\nNULL != p   ~~~Assertion failed.\n\033[0m"
         "\033[0m\033[31m\033[0m"},
        {"passing check", [] { line = __LINE__; SNS_ASSERT(1 + 1 == 2, "never"); }, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The report must run before the expected text is completed, since it is the report that
        // stores its own line number.
        std::string out = vt::captureStdout(c.report);
        std::string expected = c.expected;
        size_t mark = expected.find("%L");
        // The passing check expects no output and has no %L to fill in.
        if (mark != std::string::npos)
            expected.replace(mark, 2, std::to_string(line));
        EXPECT_EQ(expected, out) << c.name;
    }
}

TEST_F(SensorDebugTest, LevelGatesEachKind)
{
    // The comparison is strict: a warning with 3 here first appears at level 4, and an assertion
    // with -1 is already shown at level 0.
    struct Kind {
        const char* name;
        void (*report)();
        int32_t above;  // printed when the level is above this
    } kinds[] = {
        {"debug", [] { SNS_DEBUG("d\n"); }, 5},
        {"info", [] { SNS_INFO("i\n"); }, 6},
        {"warning", [] { SNS_WARN("w\n"); }, 3},
        {"error", [] { SNS_ERROR("e\n"); }, 5},
        {"plain", [] { SNS_PRINT(SNS_COLOR_RED, "p\n"); }, 5},
        {"assertion", [] { SNS_ASSERT(false, "a\n"); }, -1},
    };
    // The levels lie on both sides of each threshold: -1 and 0 for assertions, 3 and 4 for
    // warnings, 5 and 6 for debug, error and plain prints, 6 and 7 for info.
    for (int32_t level : {-1, 0, 1, 3, 4, 5, 6, 7}) {
        // Nothing calls updateDebugLevel after this write, so the reports themselves have to pick
        // up the new level.
        writeSign(std::to_string(level) + "\n0\n");
        for (const auto& k : kinds) {
            bool shown = !vt::captureStdout(k.report).empty();
            EXPECT_EQ(level > k.above, shown) << k.name << " at level " << level;
        }
    }
}

TEST_F(SensorDebugTest, WithoutSignFileOnlyAssertionReportsAppearWithThreeRecordsEach)
{
    // The default level 1 exceeds only the assertion threshold of -1; the other kinds need at
    // least 4.
    std::string out = vt::captureStdout([] {
        SNS_DEBUG("d\n");
        SNS_INFO("i\n");
        SNS_WARN("w\n");
        SNS_ERROR("e\n");
        SNS_PRINT(SNS_COLOR_GREEN, "p\n");
        SNS_ASSERT(false, "first(%d)\n", 1);
        SNS_ASSERT_TEXT("-1 != index", false);
    });
    EXPECT_EQ(2u, count(out, "[sensor assert] file:SensorDebugTest.cpp"));
    EXPECT_EQ(0u, count(out, "[sensor dbg]") + count(out, "[sensor info]") + count(out, "[sensor warn]") +
                      count(out, "[sensor err]"));
    EXPECT_EQ(std::string::npos, out.find("p\n"));

    std::string log = vt::readFile(kLog);
    // Two failed checks at three records each: the place, the failed condition and the detail. A
    // check without detail still writes its third record, with empty text.
    EXPECT_EQ(6u, count(log, ",[[sensor assert]] ")) << log;
    EXPECT_EQ(1u, count(log, ",[[sensor assert]] false   ~~~Assertion failed.\n"));
    EXPECT_EQ(1u, count(log, ",[[sensor assert]] first(1)\n"));
    EXPECT_EQ(1u, count(log, ",[[sensor assert]] -1 != index   ~~~Assertion failed.\n"));
    EXPECT_EQ(1u, count(log, ",[[sensor assert]] \n")) << "the empty detail record";
    EXPECT_EQ(2u, count(log, ",[[sensor assert]] file:SensorDebugTest.cpp fun:operator() line:"));
}

TEST_F(SensorDebugTest, WarningAtLevelFourWritesTwoRecords)
{
    // Level 4 is the lowest that shows a warning. The missing second line leaves the assertion
    // switch off.
    writeSign("4\n");
    int line = 0;
    vt::captureStdout([] { SNS_WARN("sensor version %u\n", 8u); });
    // This has to stay directly below the report, because the expected line number is counted back
    // from here.
    line = __LINE__ - 1;
    std::string log = vt::readFile(kLog);
    EXPECT_EQ(2u, count(log, ",[[sensor warn]] ")) << log;
    // The record is matched with two line ends, so an added or lost one fails the test.
    EXPECT_EQ(1u, count(log, ",[[sensor warn]] file:SensorDebugTest.cpp fun:operator() line:" +
                                 std::to_string(line) + "\n\n"));
    EXPECT_EQ(1u, count(log, ",[[sensor warn]] sensor version 8\n\n"));
}

TEST_F(SensorDebugTest, NegativeLevelSuppressesEveryPrintAndRecord)
{
    // Assertions need a level above -1, so -1 silences even them. With the switch at 0 the failed
    // check returns and the log can be examined.
    writeSign("-1\n0\n");
    std::string out = vt::captureStdout([] {
        SNS_WARN("w\n");
        SNS_PRINT(SNS_COLOR_RED, "p\n");
        SNS_ASSERT(false, "detail\n");
    });
    EXPECT_EQ("", out);
    EXPECT_FALSE(vt::fileExists(kLog));
}

TEST_F(SensorDebugTest, LongReportTextsAreCutToTheBuffer)
{
    std::string out = vt::captureStdout([] {
        std::string big(2000, 'z');
        SNS_ASSERT(false, "%s", big.c_str());
    });
    // The buffer's last byte is taken by the terminator, so one character less than its size
    // survives. The search for one more z further down proves that the text is not longer than
    // that.
    std::string cut(SNS_REPORT_BUF_SIZE - 1, 'z');
    EXPECT_NE(std::string::npos, out.find("\033[31m" + cut + "\033[0m"));
    std::string log = vt::readFile(kLog);
    EXPECT_NE(std::string::npos, log.find("] " + cut + "\n"));
    EXPECT_EQ(std::string::npos, log.find(cut + "z"));
}

TEST_F(SensorDebugTest, ReportsFromSeveralThreadsWhileTheSignFileChanges)
{
    // Levels 0 and 1 both lie below what a debug print needs, so the 800 reports stay silent while
    // the file is rewritten under them.
    writeSign("0\n0\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                SNS_DEBUG("suppressed %d\n", i);
        });
    }
    for (int i = 0; i < 20; ++i)
        writeSign(i % 2 ? "0\n0\n" : "1\n0\n");
    for (auto& th : threads)
        th.join();
    // Written only after the threads are joined; a fresh read must still give exactly these
    // values, whatever the reports read before.
    writeSign("3\n1\n");
    updateDebugLevel();
    EXPECT_EQ(3, g_nDebugLevel);
    EXPECT_TRUE(g_bEnAssert);
}

// A sign file that is no regular file counts as one that cannot be opened:
// the switches stay, and no report waits for a pipe's writer.
TEST_F(SensorDebugTest, SignFileThatIsNoRegularFileKeepsTheSwitches)
{
    for (const char* kind : {"pipe", "folder"}) {
        SCOPED_TRACE(kind);
        writeSign("4\n1\n");
        // Loads 4 and on, both different from the defaults, so that a fall back to 1 and off would
        // show below.
        updateDebugLevel();
        ASSERT_EQ(0, unlink(kSign));
        std::unique_ptr<vt::FifoWatch> pipe;
        if (std::string(kind) == "pipe") {
            pipe = std::make_unique<vt::FifoWatch>(kSign);
            ASSERT_TRUE(pipe->made());
        } else {
            ASSERT_TRUE(vt::makeDirs(kSign));
        }
        // A warning needs level 4, so its appearance shows that the report itself kept the old
        // level.
        std::string out = vt::captureStdout([] { SNS_WARN("still at four\n"); });
        EXPECT_NE(std::string::npos, out.find("still at four\n"));
        EXPECT_EQ(4, g_nDebugLevel);
        EXPECT_TRUE(g_bEnAssert);
        if (pipe) {
            EXPECT_EQ(0, pipe->opens());
        }
        // The watch on the pipe ends before the folder tree holding it is cleared for the next
        // kind.
        pipe.reset();
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/log"));
    }
    updateDebugLevel();
}

// Every report makes its own logger, and still the error log keeps three
// backups, the newest in .1: each one holds the reports that came before
// those of the next younger file.
TEST_F(SensorDebugTest, ErrorLogKeepsThreeBackupsOverManyReports)
{
    vt::captureStdout([] {
        for (int i = 0; i < 400; ++i)
            SNS_ASSERT_TEXT("false", false, "report(%d)\n", i);
    });
    // The last report number seen, carried from file to file as they are read from the oldest
    // backup to the live log.
    int last = -1;
    for (const char* suffix : {".3", ".2", ".1", ""}) {
        SCOPED_TRACE(suffix);
        const std::string log = vt::readFile(std::string(kLog) + suffix);
        // Only the backups must have reached 10240 bytes; the live log may still be filling.
        if (*suffix) {
            EXPECT_GE(log.size(), 10240u);
        }
        int first = -1;
        for (size_t at = log.find("report("); at != std::string::npos; at = log.find("report(", at + 1)) {
            // Skips the seven characters of "report("; stoi then stops at the closing bracket.
            const int n = std::stoi(log.substr(at + 7));
            if (first < 0) {
                first = n;
                // Only the order is checked between files, but within one file the numbers must
                // follow without a gap. If .3 ended at 250, .2 could start at 251 or later, and a
                // 251 there must be followed by 252. The oldest file may start above 0, as earlier
                // reports can have been rotated out.
                EXPECT_GT(n, last) << "older than the backup before it";
            } else {
                EXPECT_EQ(last + 1, n);
            }
            last = n;
        }
        EXPECT_GE(first, 0) << "no report";
    }
    EXPECT_EQ(399, last);
    EXPECT_FALSE(vt::fileExists(std::string(kLog) + ".4"));
}

using SensorDebugDeathTest = SensorDebugTest;

// A named function rather than a lambda, so that the death message carries a function name the
// test can match.
void failingCheck() { SNS_ASSERT(1 == 2, "detail(%d)\n", 7); }

TEST_F(SensorDebugDeathTest, FailedCheckEndsTheProcessAfterItsReport)
{
    writeSign("6\n1\n");
    // The check fails in a child process, so the parent lives on to read the log. The three
    // records found there must have been written before the child ended.
    EXPECT_DEATH(failingCheck(), "SensorDebugTest.cpp:[0-9]+: void \\{anonymous\\}::failingCheck\\(\\): "
                                 "Assertion `bRet' failed");
    std::string log = vt::readFile(kLog);
    EXPECT_EQ(3u, count(log, ",[[sensor assert]] ")) << "logged before the end";
    EXPECT_EQ(1u, count(log, ",[[sensor assert]] detail(7)\n"));
}

TEST_F(SensorDebugDeathTest, NegativeLevelStillEndsTheProcessWithoutReport)
{
    // The level governs only what is reported; the switch on the second line ends the process by
    // itself.
    writeSign("-1\n1\n");
    EXPECT_DEATH(failingCheck(), "Assertion `bRet' failed");
    EXPECT_FALSE(vt::fileExists(kLog));
}

}  // namespace
