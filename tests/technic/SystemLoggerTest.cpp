/*
 * Runs a rotating file logger, the shared system logger, the console log and the time strings
 * against real files under one log folder. Most tests write records through a logger, read the
 * files back, check and cut off the time stamp, and compare the rest exactly. A replacement for
 * fopen64 makes chosen opens fail, so that error paths can be reached at a definite step. The
 * console settings outlive a single test, so the fixture empties the device folder and resets
 * those settings before each test, and resets the settings again afterwards.
 */
#include "SystemLogger.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "DeviceSandbox.h"

// Opens of one path can be made to fail after a number of successful ones,
// to reach failures the file system gives no way to provoke in order (the
// reopen after a rotation). Every other open passes straight through.
namespace {
// Null means that no open is made to fail. Otherwise it points into the string of the live
// FailingOpens object.
std::atomic<const char*> g_pFailingPath{nullptr};
std::atomic<int> g_nOpensBeforeFailure{0};
}  // namespace

// Defined in the test program itself, this takes the place of the C library function for calls
// that the dynamic linker binds by name. RTLD_NEXT then finds the next definition in search order,
// which does the real open.
extern "C" FILE* fopen64(const char* path, const char* mode)
{
    using Open = FILE* (*)(const char*, const char*);
    static const Open s_real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "fopen64"));
    const char* failing = g_pFailingPath.load();
    // The counter is touched only when the path matches, because the conditions are tested from
    // left to right. Starting at 1, the first matching open sees 1 and passes, the second sees 0
    // and fails, and later ones see negative values and fail too.
    if (failing && path && strcmp(path, failing) == 0 && g_nOpensBeforeFailure.fetch_sub(1) <= 0) {
        errno = EACCES;
        return nullptr;
    }
    return s_real(path, mode);
}

namespace {

// Fails the opens of path after the next `successes` ones, for one scope.
class FailingOpens {
public:
    FailingOpens(const std::string& path, int successes) : m_strPath(path)
    {
        // The count is set before the path, since publishing the path is what arms the failure.
        // The other order would let an open on another thread use a stale count.
        g_nOpensBeforeFailure = successes;
        g_pFailingPath = m_strPath.c_str();
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the string it points into still exists.
    ~FailingOpens() { g_pFailingPath = nullptr; }

private:
    // Own copy of the path, so the pointer handed to the replaced open stays valid for the whole
    // scope.
    std::string m_strPath;
};

const std::string kDir = "/mnt/mtd/log";
const std::string kLog = kDir + "/Test.log";

// "YYYY-MM-DD hh:mm:ss": digits everywhere the pattern has a 'd'.
bool isStamp(const std::string& text)
{
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' accepts any digit and every other pattern character must match itself. Ranges are
        // not checked, so month 99 would pass.
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

// The record without its 19-character time stamp, which must be well formed.
std::string withoutStamp(const std::string& record)
{
    // The bad record is returned with a marker in front, so the caller's comparison fails and
    // shows the offending text. Only the first stamp is cut off: given a whole file, an equal
    // result also proves that the file holds a single record.
    if (record.size() < 19 || !isStamp(record.substr(0, 19)))
        return "bad stamp: " + record;
    return record.substr(19);
}

// Restores enabled output, level 0 and no filter, the state the tests treat as the default.
void resetConsole()
{
    setConsoleLogEnabled(true);
    setConsoleLogLevel(0);
    setConsoleLogFilter(nullptr, 0);
}

class LoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        // Clearing the device comes first, as the log folder has to exist afterwards: the logger
        // drops records when their folder is missing.
        ASSERT_TRUE(vt::makeDirs(kDir));
        resetConsole();
    }
    void TearDown() override { resetConsole(); }
};

// ---- Record format ----------------------------------------------------------

struct RecordCase {
    const char* name;
    const char* category;
    const char* text;
    std::string expected;  // record after the time stamp
};

// LoggerTest already brings in testing::Test, so the parameter support comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class RecordFormatTest : public LoggerTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordFormatTest, OneLineWithStampCategoryAndText)
{
    const RecordCase& c = GetParam();
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10240, 3));
    // The stamp has a resolution of one second, so a write may fall into the second after the one
    // read here. Taking the time on both sides and accepting either value keeps the test steady
    // across that change.
    const std::string before = currentTimeString(2);
    logger.writeLog(c.category, c.text);
    const std::string after = currentTimeString(2);

    const std::string file = vt::readFile(kLog);
    EXPECT_EQ(c.expected, withoutStamp(file));
    const std::string stamp = file.substr(0, 19);
    EXPECT_TRUE(stamp == before || stamp == after) << stamp;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFormatTest,
    testing::Values(RecordCase{"Plain", "LowLevel", "open i2c Device failed",
                               ",[LowLevel] open i2c Device failed\n"},
                    RecordCase{"EmptyCategory", "", "text", ",[] text\n"},
                    RecordCase{"EmptyText", "[sensor warn]", "", ",[[sensor warn]] \n"},
                    RecordCase{"PercentUnchanged", "c", "100% %s %d %n", ",[c] 100% %s %d %n\n"},
                    RecordCase{"OwnLineFeedKept", "c", "line\n", ",[c] line\n\n"},
                    RecordCase{"NullsAsEmpty", nullptr, nullptr, ",[] \n"}),
    [](const testing::TestParamInfo<RecordCase>& p_stInfo) { return p_stInfo.param.name; });

TEST_F(LoggerTest, RecordsAreAppended)
{
    // The existing line must survive as the first of three, which shows that the logger opens the
    // file for appending and does not truncate it.
    ASSERT_TRUE(vt::writeFile(kLog, "earlier\n"));
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10240, 3));
    logger.writeLog("a", "one");
    logger.writeLog("b", "two");
    const std::vector<std::string> lines = vt::textLines(vt::readFile(kLog));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("earlier", lines[0]);
    EXPECT_EQ(",[a] one", withoutStamp(lines[1]));
    EXPECT_EQ(",[b] two", withoutStamp(lines[2]));
}

// ---- Not initialised ----------------------------------------------------------

TEST_F(LoggerTest, UninitialisedLoggerWritesNoFile)
{
    KelLogger logger;
    testing::internal::CaptureStdout();
    logger.writeLog("c", "lost");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());  // console is silent by default
    EXPECT_FALSE(vt::fileExists(kLog));
}

TEST_F(LoggerTest, UninitialisedLoggerReportsOnConsoleLevelOne)
{
    // The message about the missing init is printed at level 1, so the default level 0 would hide
    // it.
    setConsoleLogLevel(1);
    KelLogger logger;
    testing::internal::CaptureStdout();
    logger.writeLog("c", "lost 50%");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string prefix = "\033[0;31;1mLogger is not inition,";
    ASSERT_EQ(0u, out.find(prefix)) << out;
    // The record follows the prefix with its own stamp, and the percent sign in it must come out
    // as it went in.
    EXPECT_EQ(",[c] lost 50%\n", withoutStamp(out.substr(prefix.size())));
}

TEST_F(LoggerTest, InitRefusesNullAndEmptyPath)
{
    KelLogger logger;
    EXPECT_FALSE(logger.init(nullptr, 10240, 3));
    EXPECT_FALSE(logger.init("", 10240, 3));
    logger.writeLog("c", "lost");
    // The shell test returns 0 only if the folder lists no entry, hidden ones included, so this
    // also catches a file created under an unexpected name.
    EXPECT_EQ(0, system("test -z \"$(ls -A /mnt/mtd/log)\""));
}

// ---- Rotation ------------------------------------------------------------------

TEST_F(LoggerTest, FileAtTheLimitMovesToTheFirstBackup)
{
    // Exactly as long as the limit, which already counts as full: the record must go to a new log
    // and the old contents unchanged to the first backup.
    const std::string full(10240, 'x');
    ASSERT_TRUE(vt::writeFile(kLog, full));
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10240, 3));
    logger.writeLog("c", "fresh");
    EXPECT_EQ(full, vt::readFile(kLog + ".1"));
    EXPECT_EQ(",[c] fresh\n", withoutStamp(vt::readFile(kLog)));
    EXPECT_FALSE(vt::fileExists(kLog + ".2"));
}

// The size check comes before the write: a file one byte short takes one
// more record and passes the limit.
TEST_F(LoggerTest, FileBelowTheLimitTakesOneMoreRecord)
{
    const std::string almost(10239, 'x');
    ASSERT_TRUE(vt::writeFile(kLog, almost));
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10240, 3));
    logger.writeLog("c", "over");
    EXPECT_FALSE(vt::fileExists(kLog + ".1"));
    const std::string file = vt::readFile(kLog);
    EXPECT_EQ(almost, file.substr(0, almost.size()));
    EXPECT_EQ(",[c] over\n", withoutStamp(file.substr(almost.size())));
}

// Each record is longer than the limit, so every write after the first
// rotates. The backups move up one place each time; the oldest is dropped.
struct RotationCase {
    const char* name;
    // Number of backups passed to init. Zero is a valid input and behaves like one.
    uint32_t backups;
    int writes;
    std::vector<std::pair<std::string, std::string>> files;  // suffix, text of its record
};

class RotationTest : public LoggerTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, BackupsMoveUpAndTheOldestIsDropped)
{
    const RotationCase& c = GetParam();
    KelLogger logger;
    // A record here takes 32 bytes: 19 for the stamp, 12 for ",[r] record0" and the line feed. One
    // record is therefore enough to pass the limit of 10.
    ASSERT_TRUE(logger.init(kLog.c_str(), 10, c.backups));
    for (int i = 0; i < c.writes; ++i)
        logger.writeLog("r", ("record" + std::to_string(i)).c_str());
    for (const auto& [suffix, text] : c.files) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(",[r] " + text + "\n", withoutStamp(vt::readFile(kLog + suffix)));
    }
    // Looks one place past the last permitted backup: .4 for three backups, and .2 for one or
    // zero, since zero counts as one.
    EXPECT_FALSE(vt::fileExists(kLog + "." + std::to_string(std::max(c.backups, 1u) + 1)));
    EXPECT_FALSE(vt::fileExists(kLog + ".0"));
}

// The first write finds no log, so n writes make n - 1 rotations. With four writes record0 travels
// through .1 and .2 to .3; a fifth write moves record1 onto .3 and record0 is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationTest,
    testing::Values(RotationCase{"ThreeRotations",
                                 3,
                                 4,
                                 {{"", "record3"}, {".1", "record2"}, {".2", "record1"}, {".3", "record0"}}},
                    RotationCase{"FourthRotationDropsTheOldest",
                                 3,
                                 5,
                                 {{"", "record4"}, {".1", "record3"}, {".2", "record2"}, {".3", "record1"}}},
                    RotationCase{"OneBackup", 1, 3, {{"", "record2"}, {".1", "record1"}}},
                    RotationCase{"ZeroBackupsActAsOne", 0, 3, {{"", "record2"}, {".1", "record1"}}}),
    [](const testing::TestParamInfo<RotationCase>& p_stInfo) { return p_stInfo.param.name; });

// The order of the backups is the one on disk: a logger that has never
// rotated before (as the per-record loggers of the sensor library) moves
// the backups it finds. A missing backup is a free place: only those below
// it move.
TEST_F(LoggerTest, ANewLoggerMovesTheBackupsItFinds)
{
    // In the gap rows, a free .1 takes the log and leaves .2 and .3 alone, while a free .2 takes
    // only what was in .1. With no gap all move up and the old .3 is lost.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> before;  // suffix, contents; the log is full
        std::vector<std::pair<std::string, std::string>> after;  // every file afterwards
    } cases[] = {
        {"no backups", {}, {{".1", "log"}}},
        {"one backup", {{".1", "a"}}, {{".1", "log"}, {".2", "a"}}},
        {"all three", {{".1", "a"}, {".2", "b"}, {".3", "c"}}, {{".1", "log"}, {".2", "a"}, {".3", "b"}}},
        {"a gap at .1", {{".2", "b"}, {".3", "c"}}, {{".1", "log"}, {".2", "b"}, {".3", "c"}}},
        {"a gap at .2", {{".1", "a"}, {".3", "c"}}, {{".1", "log"}, {".2", "a"}, {".3", "c"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs(kDir));
        // Three bytes against a limit of 3, so the one write below must rotate.
        ASSERT_TRUE(vt::writeFile(kLog, "log"));
        for (const auto& [suffix, text] : c.before)
            ASSERT_TRUE(vt::writeFile(kLog + suffix, text));
        KelLogger logger;
        ASSERT_TRUE(logger.init(kLog.c_str(), 3, 3));
        logger.writeLog("r", "new");
        EXPECT_EQ(",[r] new\n", withoutStamp(vt::readFile(kLog)));
        // The suffix .4 appears in no expected list, so it must be absent in every case: three
        // backups are the most this logger may keep.
        for (const char* suffix : {".1", ".2", ".3", ".4"}) {
            // Stands for a missing file on both sides of the comparison, so absence and contents
            // are checked by the same line.
            std::string expected = "(none)";
            for (const auto& [name, text] : c.after)
                if (name == suffix)
                    expected = text;
            EXPECT_EQ(expected, vt::fileExists(kLog + suffix) ? vt::readFile(kLog + suffix) : "(none)")
                << suffix;
        }
    }
}

// ---- Failures drop the record, the logger stays usable ---------------------

TEST_F(LoggerTest, MissingFolderDropsTheRecordUntilItExists)
{
    const std::string path = "/mnt/mtd/later/Test.log";
    KelLogger logger;
    // Init succeeds although the folder is missing, so its result says nothing about whether the
    // path can be written. The open happens at each write, which is why the same logger works once
    // the folder exists.
    ASSERT_TRUE(logger.init(path.c_str(), 10240, 3));
    logger.writeLog("c", "dropped");
    EXPECT_FALSE(vt::fileExists(path));
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/later"));
    logger.writeLog("c", "kept");
    EXPECT_EQ(",[c] kept\n", withoutStamp(vt::readFile(path)));
}

// /proc exists but takes no new files, not even from root.
TEST_F(LoggerTest, UnwritableFolderDropsTheRecord)
{
    KelLogger logger;
    ASSERT_TRUE(logger.init("/proc/Test.log", 10240, 3));
    logger.writeLog("c", "dropped");
    logger.writeLog("c", "dropped again");
    EXPECT_FALSE(vt::fileExists("/proc/Test.log"));
    EXPECT_FALSE(vt::fileExists("/proc/Test.log.1"));
}

// The log moved to P.1 but no fresh log could be opened: the record is
// dropped, and the next rotation moves what is on disk.
TEST_F(LoggerTest, FailedReopenAfterRotationDropsOnlyThatRecord)
{
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10, 3));
    logger.writeLog("r", "a");
    {
        // The write opens the path twice: the first open finds the full log and is let through,
        // the second is the reopen after the move and fails.
        FailingOpens reopenFails(kLog, 1);
        logger.writeLog("r", "b");
    }
    // The log was already moved when the reopen failed, so there is no current log, and record b
    // appears nowhere.
    EXPECT_FALSE(vt::fileExists(kLog));
    EXPECT_EQ(",[r] a\n", withoutStamp(vt::readFile(kLog + ".1")));

    logger.writeLog("r", "c");  // a fresh log
    logger.writeLog("r", "d");  // c moves to P.1, a up to P.2
    EXPECT_EQ(",[r] d\n", withoutStamp(vt::readFile(kLog)));
    EXPECT_EQ(",[r] c\n", withoutStamp(vt::readFile(kLog + ".1")));
    EXPECT_EQ(",[r] a\n", withoutStamp(vt::readFile(kLog + ".2")));
    EXPECT_FALSE(vt::fileExists(kLog + ".3"));
}

TEST_F(LoggerTest, OpenFailureDropsTheRecordAndLeavesTheLog)
{
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10240, 3));
    logger.writeLog("c", "first");
    {
        // With no successes allowed, the very first open of the write fails, so the file is left
        // as it was.
        FailingOpens opensFail(kLog, 0);
        logger.writeLog("c", "dropped");
    }
    logger.writeLog("c", "third");
    const std::vector<std::string> lines = vt::textLines(vt::readFile(kLog));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(",[c] first", withoutStamp(lines[0]));
    EXPECT_EQ(",[c] third", withoutStamp(lines[1]));
}

TEST_F(LoggerTest, LogThatVanishesBetweenCallsStartsAfresh)
{
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10240, 3));
    logger.writeLog("c", "first");
    // The logger must not go on writing through a handle kept from the first call: on Linux such a
    // record would land in the deleted file and never show up under the path.
    ASSERT_EQ(0, remove(kLog.c_str()));
    logger.writeLog("c", "second");
    EXPECT_EQ(",[c] second\n", withoutStamp(vt::readFile(kLog)));
}

// The path cannot be opened as a file: nothing is written, and nothing is
// written anywhere else either.
TEST_F(LoggerTest, PathTakenByAFolderWritesNowhereElse)
{
    ASSERT_TRUE(vt::makeDirs(kLog));
    KelLogger logger;
    ASSERT_TRUE(logger.init(kLog.c_str(), 10, 3));
    logger.writeLog("c", "dropped");
    // The listing has to be exactly the folder's own name, which rules out a backup or a
    // substitute file next to it.
    EXPECT_EQ(0, system("test \"$(ls -A /mnt/mtd/log)\" = Test.log"));
}

// ---- Threads -------------------------------------------------------------------

// Records of one logger never interleave and a rotation is never half seen:
// every line of every file is one whole record.
TEST_F(LoggerTest, ConcurrentWritersKeepRecordsWhole)
{
    KelLogger logger;
    // The records take 41 or 42 bytes, so a file fills after about 48 of them and the 400 records
    // cause several rotations while the threads are writing.
    ASSERT_TRUE(logger.init(kLog.c_str(), 2000, 3));
    constexpr int kThreads = 4;
    constexpr int kRecords = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kRecords; ++i)
                logger.writeLog("thread", ("t" + std::to_string(t) + " record " + std::to_string(i)).c_str());
        });
    for (std::thread& t : threads)
        t.join();

    // ",[thread] t<0-3> record <number>"
    auto isRecord = [](const std::string& text) {
        const std::string head = ",[thread] t";
        // After the head come one digit for the thread, the eight characters of " record " and at
        // least one digit, ten in all. Checking the length first keeps the substr calls below
        // within the text.
        if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + 10)
            return false;
        const char t = text[head.size()];
        const std::string middle = text.substr(head.size() + 1, 8);
        const std::string number = text.substr(head.size() + 9);
        return t >= '0' && t <= '3' && middle == " record " && !number.empty() &&
               number.find_first_not_of("0123456789") == std::string::npos;
    };
    int seen = 0;
    for (const char* suffix : {"", ".1", ".2", ".3"}) {
        for (const std::string& line : vt::textLines(vt::readFile(kLog + suffix))) {
            EXPECT_TRUE(isRecord(withoutStamp(line))) << line;
            ++seen;
        }
    }
    // The oldest backups are dropped during the run, so the number of remaining records is not
    // fixed; this only makes sure that the loop checked something.
    EXPECT_GT(seen, 0);
    // A log may move to a backup only once it has reached the limit. A shorter backup would mean
    // that a second thread rotated a log that had just been started.
    for (const char* suffix : {".1", ".2", ".3"})
        EXPECT_GE(vt::readFile(kLog + suffix).size(), 2000u) << suffix;
}

// Loggers made per record, as the sensor library's reports make them, on
// four threads, with room for every backup: a log is rotated once however
// many of them find it full, so every backup was a full log, no record is
// lost, and each thread's records run from the oldest backup to the log in
// the order they were written.
TEST_F(LoggerTest, ConcurrentLoggersOfOnePathRotateEachLogOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRecords = 400;
    // The records take 28 to 30 bytes and add up to 47560, so at most 158 logs of 300 bytes can
    // fill up. The 1000 backups allowed are never used up and no record may be dropped.
    constexpr uint32_t kLimit = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                // Every record has its own logger object, so a lock held inside one object could
                // not keep two of them from rotating the same file. The exclusion has to reach
                // across all loggers of the path.
                KelLogger logger;
                logger.init(kLog.c_str(), kLimit, 1000);
                logger.writeLog("t", (std::to_string(t) + " " + std::to_string(i)).c_str());
            }
        });
    for (std::thread& t : threads)
        t.join();

    int backups = 0;
    // Counts up to the first missing number, so a gap in the backups would hide the older ones and
    // show up as lost records below.
    while (vt::fileExists(kLog + "." + std::to_string(backups + 1)))
        ++backups;
    ASSERT_GT(backups, 10);
    // Last record number seen per thread. Starting at -1 makes 0 the first number expected.
    int last[kThreads] = {-1, -1, -1, -1};
    int records = 0;
    // The highest suffix is the oldest file and 0 stands for the log itself, so counting down
    // reads the records in the order they were written.
    for (int b = backups; b >= 0; --b) {
        const std::string suffix = b > 0 ? "." + std::to_string(b) : "";
        SCOPED_TRACE(suffix);
        const std::string file = vt::readFile(kLog + suffix);
        if (b > 0) {
            EXPECT_GE(file.size(), kLimit);
        }
        for (const std::string& line : vt::textLines(file)) {
            int t = -1;
            int i = -1;
            ASSERT_EQ(2, sscanf(withoutStamp(line).c_str(), ",[t] %d %d", &t, &i)) << line;
            ASSERT_TRUE(t >= 0 && t < kThreads) << line;
            // Each number must follow directly on the last one of its thread, which catches a
            // lost, repeated or reordered record at the place where it happens.
            EXPECT_EQ(last[t] + 1, i) << line;
            last[t] = i;
            ++records;
        }
    }
    EXPECT_EQ(kThreads * kRecords, records);
}

// ---- System logger ---------------------------------------------------------------

TEST_F(LoggerTest, SystemLogAppendsFileAndLine)
{
    // The console half has to come before init: as long as the shared logger has no file, its
    // records show up on the console at level 1.
    setConsoleLogLevel(1);
    testing::internal::CaptureStdout();
    writeSystemLog("LowLevel", "open i2c Device failed", "I2CController.cpp", 44);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find(",[LowLevel] open i2c Device failed,in I2CController.cpp,line 44\n"))
        << out;
    EXPECT_FALSE(vt::fileExists(kLog));

    // The logger returned here is the one writeSystemLog uses, so from now on its records go to
    // the file.
    ASSERT_TRUE(getSystemLogger().init(kLog.c_str(), 10240, 3));
    writeSystemLog("Lowlevel", "RTC(RX8010) checkVLF failed..", "RX8010SJ.cpp", 33);
    // A null source file is written as empty text and a negative line number is printed as it is;
    // neither drops the record.
    writeSystemLog("Lowlevel", "", nullptr, -7);
    const std::vector<std::string> lines = vt::textLines(vt::readFile(kLog));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(",[Lowlevel] RTC(RX8010) checkVLF failed..,in RX8010SJ.cpp,line 33", withoutStamp(lines[0]));
    EXPECT_EQ(",[Lowlevel] ,in ,line -7", withoutStamp(lines[1]));
}

// ---- Console log -------------------------------------------------------------------

struct ConsoleCase {
    const char* name;
    // Highest level that is let through. The level field below is the one given to the single
    // call, and a larger value there is silenced.
    int configLevel;
    bool enabled;
    std::vector<const char*> filter;
    int level;
    const char* sourceFile;
    std::string text;
    std::string printed;
    // Length of the whole formatted text, without the colour code. It is 0 when the level or the
    // switch silences the call, but a filtered call still returns the length although it prints
    // nothing.
    int result;
};

class ConsoleLogTest : public LoggerTest, public testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleLogTest, PrintsWhatTheSettingsLetThrough)
{
    const ConsoleCase& c = GetParam();
    setConsoleLogLevel(c.configLevel);
    setConsoleLogEnabled(c.enabled);
    setConsoleLogFilter(c.filter.data(), static_cast<int>(c.filter.size()));
    testing::internal::CaptureStdout();
    // The text goes in as an argument of "%s", so percent signs inside it are data and must be
    // printed unchanged.
    const int result = consoleLog(c.level, c.sourceFile, "%s", c.text.c_str());
    EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.result, result);
}

const std::string kLong(3000, 'y');

// A null entry ends the filter list, so the matching name after it is not reached. The long case
// prints the colour code and 2046 of the 3000 characters, yet returns 3000. Levels 1 to 3 have
// colours; zero and negative levels print plain text and pass whatever level is configured here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleLogTest,
    testing::Values(
        ConsoleCase{"DefaultsSilenceLevelThree", 0, true, {}, 3, "RX8010SJ", "hi", "", 0},
        ConsoleCase{"DefaultsSilenceLevelOne", 0, true, {}, 1, "RX8010SJ", "hi", "", 0},
        ConsoleCase{"LevelZeroPrintsUncoloured", 0, true, {}, 0, "X", "hi", "hi", 2},
        ConsoleCase{"GreenAtThree", 3, true, {}, 3, "RX8010SJ", "range 7\n", "\033[0;32mrange 7\n", 8},
        ConsoleCase{"YellowAtTwo", 3, true, {}, 2, "X", "w", "\033[0;33mw", 1},
        ConsoleCase{"RedAtOne", 3, true, {}, 1, "X", "e", "\033[0;31;1me", 1},
        ConsoleCase{"NegativeLevelUncoloured", 3, true, {}, -1, "X", "n", "n", 1},
        ConsoleCase{"AboveConfiguredLevel", 2, true, {}, 3, "X", "hi", "", 0},
        ConsoleCase{"Disabled", 3, false, {}, 1, "X", "hi", "", 0},
        ConsoleCase{"EmptyText", 3, true, {}, 3, "X", "", "", 0},
        ConsoleCase{"PercentUnchanged", 3, true, {}, 3, "X", "50% %d", "\033[0;32m50% %d", 6},
        ConsoleCase{"FilterMatches", 3, true, {"A.cpp", "RX8010SJ"}, 3, "RX8010SJ", "m", "\033[0;32mm", 1},
        ConsoleCase{"FilterMisses", 3, true, {"A.cpp", "B.cpp"}, 3, "RX8010SJ", "m", "", 1},
        ConsoleCase{"FilterStopsAtNull", 3, true, {nullptr, "RX8010SJ"}, 3, "RX8010SJ", "m", "", 1},
        ConsoleCase{"FilterWithNullSource", 3, true, {"A.cpp"}, 3, nullptr, "m", "", 1},
        ConsoleCase{"LongTextCut", 3, true, {}, 3, "X", kLong, "\033[0;32m" + kLong.substr(0, 2046), 3000}),
    [](const testing::TestParamInfo<ConsoleCase>& p_stInfo) { return p_stInfo.param.name; });

TEST_F(LoggerTest, ConsoleLogFormatsItsArguments)
{
    setConsoleLogLevel(3);
    testing::internal::CaptureStdout();
    const int result = consoleLog(3, "X", "sec=%d %s", 42, "ok");
    // "sec=42 ok" has nine characters; the colour code in front is printed but not counted.
    EXPECT_EQ(9, result);
    EXPECT_EQ("\033[0;32msec=42 ok", testing::internal::GetCapturedStdout());
}

// ---- Time ----------------------------------------------------------------------------

TEST(CurrentTimeTest, StylesMatchTheLocalTime)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const time_t now = time(nullptr);
        const std::string dashed = currentTimeString(2);
        const std::string slashed = currentTimeString(1);
        // The strings can be compared with now only if the second did not change while they were
        // made. Three attempts make a chance change harmless.
        if (time(nullptr) != now)
            continue;  // crossed a second; try again
        struct tm local;
        localtime_r(&now, &local);
        char expected[64];
        strftime(expected, sizeof(expected), "%Y-%m-%d %H:%M:%S", &local);
        EXPECT_EQ(expected, dashed);
        strftime(expected, sizeof(expected), "%m/%d/%Y %H:%M:%S", &local);
        EXPECT_EQ(expected, slashed);
        // Style 0 gives the same dashed form as style 2.
        EXPECT_EQ(dashed, currentTimeString(0));
        return;
    }
    FAIL() << "clock kept moving";
}

TEST(CurrentTimeTest, ChangedTimeZoneTakesEffectOnTheNextCall)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        setenv("TZ", "UTC0", 1);
        const std::string utc = currentTimeString(2);
        // In a POSIX TZ value the offset is what must be added to local time to reach UTC, so the
        // minus sign puts the zone east of it.
        setenv("TZ", "ABC-5", 1);  // five hours east
        const std::string east = currentTimeString(2);
        // Removed before the checks, so that neither a retry nor a failed comparison leaves the
        // changed zone to later tests.
        unsetenv("TZ");
        // From position 14 on the text holds minutes and seconds. A shift of five whole hours
        // leaves them equal, so a difference means the clock moved on between the two calls.
        if (utc.substr(14) != east.substr(14))
            continue;  // a minute passed between the calls
        const int hourUtc = std::stoi(utc.substr(11, 2));
        const int hourEast = std::stoi(east.substr(11, 2));
        // The remainder handles the change of day: 22 hours UTC is 3 hours in the eastern zone.
        EXPECT_EQ((hourUtc + 5) % 24, hourEast) << utc << " / " << east;
        return;
    }
    FAIL() << "clock kept moving";
}

}  // namespace
