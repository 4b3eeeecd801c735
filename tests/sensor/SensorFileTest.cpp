// Sensor files: parameter and version files byte for byte, their reports,
// the detail field readers, and saves that survive a kill at any moment.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "DeviceSandbox.h"
#include "FifoWatch.h"
#include "FolderFault.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "SensorFileInternal.h"
#include "StyleTestSupport.h"

namespace {

const std::string kDir = "/mnt/mtd/code/config_file";
// Built from kDir, which therefore has to stay above it: objects in one source file are
// initialised in the order they are declared.
const std::string kScheme0 = kDir + "/sensor0.cfg";
// Several tests take the absence of this log as proof that nothing was reported, in child
// processes as well.
const char* const kLog = "/mnt/mtd/log/SensorError.log";
// Ends the condition line of a report on stdout, so counting it gives the number of reports.
const std::string kFailed = "   ~~~Assertion failed.\n";

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The keys depend on the position alone and the values on the seed too, so two seeds give the same
// keys with different values. A shorter scheme equals the start of a longer one with the same
// seed, which the tests of short and long files rely on.
std::vector<KeyVal> scheme(u32 n, u32 seed)
{
    std::vector<KeyVal> kv(n);
    for (u32 i = 0; i < n; ++i)
        kv[i] = {8000 + i, seed * 1000003u + i * 0x01010101u};
    return kv;
}

// Takes each word apart by shifting, so the expected bytes do not depend on the byte order of the
// machine. Key 8000 is 0x1f40 and gives 40 1f 00 00. A record is 8 bytes, key first.
std::string littleEndian(const std::vector<KeyVal>& kv)
{
    std::string bytes;
    for (const KeyVal& r : kv)
        for (u32 word : {r.key, r.value})
            for (int b = 0; b < 4; ++b)
                bytes += static_cast<char>((word >> (8 * b)) & 0xff);
    return bytes;
}

class SensorFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        // A fatal failure in SetUp keeps the test body from running without its folders.
        ASSERT_TRUE(vt::makeDirs(kDir));
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/log"));
    }
    // The file functions take a writable char*, so the path is copied into the fixture. The
    // pointer is good only until the next call of path.
    char* path(const std::string& p)
    {
        m_path = p;
        return &m_path[0];
    }
    std::string m_path;
};

TEST_F(SensorFileTest, SixtyKeysMake480LittleEndianBytes)
{
    auto kv = scheme(60, 7);
    // A value with its top bit set must pass through the file unchanged as well.
    kv[3].value = 0xfffffffe;
    std::string out = vt::captureStdout([&] { EXPECT_EQ(0, keyValToFile(path(kScheme0), kv.data(), 60)); });
    EXPECT_EQ("", out);
    std::string bytes = vt::readFile(kScheme0);
    ASSERT_EQ(480u, bytes.size());
    EXPECT_EQ(littleEndian(kv), bytes);
    // Written out by hand as a check on littleEndian itself. The explicit length is needed because
    // the text contains NUL bytes.
    EXPECT_EQ(std::string("\x40\x1f\x00\x00", 4), bytes.substr(0, 4));
    // A save goes through a temporary file beside the target, and none may be left once it has
    // finished.
    EXPECT_FALSE(vt::fileExists(kScheme0 + ".tmp"));
    EXPECT_FALSE(vt::fileExists(kLog));

    // Starts with the right keys but other values, so the comparison below can succeed only if the
    // load really filled the array.
    auto back = scheme(60, 0);
    out = vt::captureStdout([&] { EXPECT_EQ(0, keyValFromFile(path(kScheme0), back.data(), 60)); });
    EXPECT_EQ("", out);
    EXPECT_EQ(0, memcmp(kv.data(), back.data(), 480));
}

TEST_F(SensorFileTest, SaveReplacesLongerFileExactly)
{
    // Longer than the 24 bytes saved over it, so any rest of the old content would show.
    ASSERT_TRUE(vt::writeFile(kScheme0, std::string(1000, 'x')));
    auto kv = scheme(3, 1);
    keyValToFile(path(kScheme0), kv.data(), 3);
    EXPECT_EQ(littleEndian(kv), vt::readFile(kScheme0));
    // Saving no records leaves an empty file and does not delete it.
    keyValToFile(path(kScheme0), kv.data(), 0);
    EXPECT_TRUE(vt::fileExists(kScheme0));
    EXPECT_EQ("", vt::readFile(kScheme0));
}

TEST_F(SensorFileTest, ShortParameterFileIsReportedAndLoadedOverTheFirstEntries)
{
    auto old = scheme(3, 1);
    keyValToFile(path(kScheme0), old.data(), 3);
    // The guard directly behind the array shows a load that writes too far.
    struct {
        KeyVal kv[5];
        KeyVal guard;
    } target;
    for (auto& r : target.kv)
        r = {1, 2};
    target.guard = {0xaaaa, 0xbbbb};
    // The file has 24 bytes where 40 are wanted. The result is -1, yet the three records present
    // are loaded and the last two keep their old content, so a caller must not take -1 to mean an
    // untouched array.
    std::string out = vt::captureStdout([&] { EXPECT_EQ(-1, keyValFromFile(path(kScheme0), target.kv, 5)); });

    EXPECT_EQ(0, memcmp(old.data(), target.kv, 24));
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(1u, target.kv[i].key);
        EXPECT_EQ(2u, target.kv[i].value);
    }
    EXPECT_EQ(0xaaaau, target.guard.key);
    EXPECT_EQ(1u, count(out, "nSize == sizeof(KeyVal)*p_nKeyValNum" + kFailed));
    EXPECT_NE(std::string::npos,
              out.find("\033[0m\033[31mfile_name(/mnt/mtd/code/config_file/sensor0.cfg) nSize(24) "
                       "sizeof(KeyVal) = 8, p_nKeyValNum(5)\n\033[0m"));
    // A report that appears once on stdout makes three entries in the log.
    EXPECT_EQ(3u, count(vt::readFile(kLog), ",[[sensor assert]] "));
}

TEST_F(SensorFileTest, LongParameterFileFillsOnlyTheArray)
{
    auto big = scheme(10, 2);
    keyValToFile(path(kScheme0), big.data(), 10);
    struct {
        KeyVal kv[4];
        KeyVal guard;
    } target;
    target.guard = {0xaaaa, 0xbbbb};
    // The file holds 80 bytes and the array takes 32. Extra records are no fault and cause no
    // report.
    std::string out = vt::captureStdout([&] { keyValFromFile(path(kScheme0), target.kv, 4); });
    EXPECT_EQ("", out);
    EXPECT_EQ(0, memcmp(big.data(), target.kv, 32));
    EXPECT_EQ(0xaaaau, target.guard.key);
    EXPECT_EQ(0xbbbbu, target.guard.value);
}

TEST_F(SensorFileTest, MissingFilesAndFoldersGiveTwoReports)
{
    auto kv = scheme(3, 3);
    const std::string noDir = "/mnt/mtd/none/sensor1.cfg";
    // A folder where the file should be: it cannot be replaced, which is
    // reported as the failed open it is when the file is opened in place.
    const std::string folder = kDir + "/sensor2.cfg";
    const std::string openFailed =
        "file.open(file_name, KelFile::modeWrite | KelFile::modeTruncate)" + kFailed;
    struct Case {
        const char* name;
        std::string target;
        bool targetIsFolder;
        std::function<int(char*)> call;
        int result;
        // Each report gives two entries here, its condition and its detail, so half the size of
        // this list is the number of reports expected.
        std::vector<std::string> reports;  // condition texts and details, in order
    } cases[] = {
        {"keyValToFile, folder missing",
         noDir,
         false,
         [&](char* p) { return keyValToFile(p, kv.data(), 3); },
         -1,
         {openFailed, "file_name(/mnt/mtd/none/sensor1.cfg)\n",
          "nSize == sizeof(KeyVal)*p_nKeyValSum" + kFailed,
          "nSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n"}},
        {"saveToFile, folder missing",
         noDir,
         false,
         [&](char* p) { return saveToFile(p, reinterpret_cast<char*>(kv.data()), 24); },
         -1,
         {openFailed, "file_name(/mnt/mtd/none/sensor1.cfg)\n",
          "file_len == (nSize=file.write(data, file_len))" + kFailed, "file_len(24)\n"}},
        {"keyValToFile, target is a folder",
         folder,
         true,
         [&](char* p) { return keyValToFile(p, kv.data(), 3); },
         -1,
         {openFailed, "file_name(/mnt/mtd/code/config_file/sensor2.cfg)\n",
          "nSize == sizeof(KeyVal)*p_nKeyValSum" + kFailed,
          "nSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n"}},
        {"saveToFile, target is a folder",
         folder,
         true,
         [&](char* p) { return saveToFile(p, reinterpret_cast<char*>(kv.data()), 24); },
         -1,
         {openFailed, "file_name(/mnt/mtd/code/config_file/sensor2.cfg)\n",
          "file_len == (nSize=file.write(data, file_len))" + kFailed, "file_len(24)\n"}},
        {"keyValFromFile, file missing",
         noDir,
         false,
         [&](char* p) { return keyValFromFile(p, kv.data(), 3); },
         -1,
         {"file.open(file_name)" + kFailed, "file_name(/mnt/mtd/none/sensor1.cfg)\n",
          "nSize == sizeof(KeyVal)*p_nKeyValNum" + kFailed,
          "file_name(/mnt/mtd/none/sensor1.cfg) nSize(-1) sizeof(KeyVal) = 8, p_nKeyValNum(3)\n"}},
        {"keyValFromFile, a folder in its place",
         folder,
         true,
         [&](char* p) { return keyValFromFile(p, kv.data(), 3); },
         -1,
         {"file.open(file_name)" + kFailed, "file_name(/mnt/mtd/code/config_file/sensor2.cfg)\n",
          "nSize == sizeof(KeyVal)*p_nKeyValNum" + kFailed,
          "file_name(/mnt/mtd/code/config_file/sensor2.cfg) nSize(-1) sizeof(KeyVal) = 8, "
          "p_nKeyValNum(3)\n"}},
        {"getFileLen, file missing",
         noDir,
         false,
         [&](char* p) { return static_cast<int>(getFileLen(p)); },
         -1,
         {"file.open(file_name)" + kFailed, "\033[31mfile_name(/mnt/mtd/none/sensor1.cfg)\033[0m"}},
    };
    for (const auto& c : cases) {
        // Clearing the device empties the log too, so the entries counted below belong to this
        // case alone. The config folder is not made again, except as the parent of a target that
        // is a folder.
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/log"));
        if (c.targetIsFolder) {
            ASSERT_TRUE(vt::makeDirs(c.target));
        }
        int result = 0;
        std::string out = vt::captureStdout([&] { result = c.call(path(c.target)); });
        EXPECT_EQ(c.result, result) << c.name;
        // The search for each text starts behind the one found before, so the reports have to come
        // in the listed order and not merely be present.
        size_t at = 0;
        for (const auto& r : c.reports) {
            size_t found = out.find(r, at);
            EXPECT_NE(std::string::npos, found) << c.name << ": " << r << "\nin\n" << out;
            at = found == std::string::npos ? at : found + r.size();
        }
        EXPECT_EQ(c.reports.size() / 2, count(out, kFailed)) << c.name;
        EXPECT_EQ(3 * (c.reports.size() / 2), count(vt::readFile(kLog), ",[[sensor assert]] ")) << c.name;
        struct stat st;
        // A failed call must change nothing on disk: a folder in the way is still a folder, and
        // where there was nothing there is still nothing.
        EXPECT_EQ(c.targetIsFolder, stat(c.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << c.name;
        EXPECT_EQ(c.targetIsFolder, vt::fileExists(c.target)) << c.name;
        EXPECT_FALSE(vt::fileExists(c.target + ".tmp")) << c.name;
    }
    // The same array went through every case, so one comparison at the end covers all the failed
    // loads.
    EXPECT_EQ(0, memcmp(scheme(3, 3).data(), kv.data(), 24)) << "a failed load leaves the array";
}

// A pipe, whose open would wait for a writer for ever, a folder, and a
// device, which reads without end, where a file should be: none is read.
TEST_F(SensorFileTest, OnlyRegularFilesAreRead)
{
    vt::FifoWatch pipe(kDir + "/pipe.cfg");
    ASSERT_TRUE(pipe.made());
    ASSERT_TRUE(vt::makeDirs(kDir + "/folder.cfg"));
    // The name leads to the device through a symbolic link, so the kind of file has to be judged
    // by what the link points to.
    ASSERT_EQ(0, symlink("/dev/zero", (kDir + "/device.cfg").c_str()));
    const auto factory = scheme(3, 0);
    for (const char* name : {"pipe.cfg", "folder.cfg", "device.cfg"}) {
        SCOPED_TRACE(name);
        const std::string file = kDir + "/" + name;
        auto kv = scheme(3, 9);
        char buf[4] = {'a', 'b', 'c', 'd'};
        // Four calls but only three reports, as loadFromFile fails without one. The array and the
        // buffer are handed in filled, to show that none of the calls touches them.
        std::string out = vt::captureStdout([&] {
            EXPECT_EQ(-1, getFileLen(file.c_str()));
            EXPECT_EQ(-1, loadFromFile(file.c_str(), buf, 4));
            EXPECT_EQ(-1, keyValFromFile(path(file), kv.data(), 3));
            EXPECT_EQ(-1, schemeFromFile(path(file), kv.data(), factory.data(), 3));
        });
        EXPECT_EQ(3u, count(out, "file.open(file_name)" + kFailed));
        EXPECT_EQ(scheme(3, 9), kv);
        EXPECT_EQ("abcd", std::string(buf, 4));
    }
    // Not being read is not enough: the pipe must not be opened at all.
    EXPECT_EQ(0, pipe.opens());
}

// A scheme file is read as this library writes it: the factory keys in the
// factory order. Whole records of a short file are taken; anything else
// leaves the array as it was.
TEST_F(SensorFileTest, SchemeFileMustCarryTheFactoryKeysInOrder)
{
    // Its values differ from those in the files, so a result holding factory values would be
    // noticed. Only the keys take part in the check.
    const auto factory = scheme(6, 0);
    auto swapped = scheme(6, 5);
    // Record 2 now carries key 8003 where the factory has 8002. All the keys are still there, so
    // only a check of their order can find this.
    std::swap(swapped[2], swapped[3]);
    std::vector<KeyVal> foreign(6);
    for (u32 i = 0; i < 6; ++i)
        foreign[i] = {i + 1, i};
    const std::string shortRead = "nSize == sizeof(KeyVal)*p_nKeyValNum";
    const std::string outOfPlace = "nForeign == nRecords";
    struct Case {
        const char* name;
        std::string bytes;
        // The number of records taken, or -1 if the file is refused. A file of 20 bytes holds two
        // whole records and half of a third, so it gives 2 with a report. An empty file gives 0,
        // not -1. The random bytes are 48 long, the right size for six records, so they can be
        // refused only for their keys.
        int result;
        size_t taken;  // records of the file in the array afterwards
        std::vector<std::string> conds;
        std::string detail;  // of the last report
    } cases[] = {
        {"whole", littleEndian(scheme(6, 5)), 6, 6, {}, ""},
        {"longer", littleEndian(scheme(8, 5)), 6, 6, {}, ""},
        {"short",
         littleEndian(scheme(4, 5)),
         4,
         4,
         {shortRead},
         "nSize(32) sizeof(KeyVal) = 8, p_nKeyValNum(6)\n"},
        {"part of a record", littleEndian(scheme(3, 5)).substr(0, 20), 2, 2, {shortRead}, "nSize(20)"},
        {"empty", "", 0, 0, {shortRead}, "nSize(0)"},
        {"a record out of place",
         littleEndian(swapped),
         -1,
         0,
         {outOfPlace},
         "file_name(/mnt/mtd/code/config_file/sensor0.cfg) record(2) key(8003), factory key(8002)\n"},
        {"another program's keys",
         littleEndian(foreign),
         -1,
         0,
         {outOfPlace},
         "record(0) key(1), factory key(8000)"},
        {"random bytes",
         std::string("\x93\x11\xfe\x07\x00\x42\x9a\x9a\x13\x37\xc0\xde\xca\xfe\xba\xbe", 16) +
             std::string(32, 'Z'),
         -1,
         0,
         {outOfPlace},
         "record(0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vt::writeFile(kScheme0, c.bytes));
        auto kv = scheme(6, 9);
        int result = 0;
        std::string out =
            vt::captureStdout([&] { result = schemeFromFile(path(kScheme0), kv.data(), factory.data(), 6); });
        EXPECT_EQ(c.result, result);
        // What the array held before, with the first records replaced by those of the file. For a
        // refused file none are replaced, so even records ahead of the first wrong key must not
        // reach the array.
        std::vector<KeyVal> expected = scheme(6, 9);
        const std::vector<KeyVal> file = scheme(8, 5);
        std::copy(file.begin(), file.begin() + c.taken, expected.begin());
        EXPECT_EQ(expected, kv);
        EXPECT_EQ(c.conds, vt::assertConds(out));
        EXPECT_NE(std::string::npos, out.find(c.detail)) << out;
    }
}

// A save that cannot reach the flash says so, and the file keeps its old
// bytes: a temporary file that cannot be made, a read-only folder, a full
// one. The reports are those of any failed open or write.
TEST_F(SensorFileTest, FailedSavesSayFailureAndKeepTheOldFile)
{
    const std::string version = kDir + "/snsversion.cfg";
    const std::string openFailed = "file.open(file_name, KelFile::modeWrite | KelFile::modeTruncate)";
    const std::string keyValShort = "nSize == sizeof(KeyVal)*p_nKeyValSum";
    const std::string saveShort = "file_len == (nSize=file.write(data, file_len))";
    auto kv = scheme(3, 4);
    // Brings the three ways to save to one form, 0 for success and -1 for failure. saveToFile
    // returns the bytes written, so 24 is turned into 0. setVersion chooses its own file and
    // ignores the path given.
    struct Helper {
        const char* name;
        std::string file;
        std::function<int(char*)> save;
        std::string shortCond;
    } helpers[] = {
        {"keyValToFile", kScheme0, [&](char* p) { return keyValToFile(p, kv.data(), 3); }, keyValShort},
        {"saveToFile", kScheme0,
         [&](char* p) { return saveToFile(p, reinterpret_cast<char*>(kv.data()), 24) == 24 ? 0 : -1; },
         saveShort},
        {"setVersion", version, [](char*) { return setVersion(9); }, saveShort},
    };
    enum Fault { kBlockedTemporary, kReadOnly, kFull };
    // The blocked temporary file comes first because it needs no FolderFault. On a machine that
    // cannot produce the other two faults, the skip ends the whole test, but this one has then
    // been checked.
    for (Fault fault : {kBlockedTemporary, kReadOnly, kFull}) {
        for (const Helper& h : helpers) {
            SCOPED_TRACE(std::string(h.name) + ", fault " + std::to_string(fault));
            vt::clearDevice();
            ASSERT_TRUE(vt::makeDirs(kDir));
            ASSERT_TRUE(vt::makeDirs("/mnt/mtd/log"));
            const std::string old = "old bytes";
            ASSERT_TRUE(vt::writeFile(h.file, old));
            if (fault == kBlockedTemporary) {
                // A folder with the name of the temporary file keeps that file from being created,
                // while the config folder itself stays writable.
                ASSERT_TRUE(vt::makeDirs(h.file + ".tmp"));
            }
            // Lives to the end of the round, so it is gone before the next round clears the
            // device. It is created only after the old file, which could not be written under the
            // fault.
            std::unique_ptr<vt::FolderFault> folder;
            if (fault != kBlockedTemporary) {
                folder = std::make_unique<vt::FolderFault>(
                    kDir, fault == kReadOnly ? vt::FolderFault::ReadOnly : vt::FolderFault::Full);
                if (!folder->active())
                    GTEST_SKIP() << folder->error();
            }
            int result = 0;
            std::string out = vt::captureStdout([&] { result = h.save(path(h.file)); });
            EXPECT_EQ(-1, result);
            EXPECT_EQ(old, vt::readFile(h.file));
            std::vector<std::string> conds = {h.shortCond};
            // On a full folder the file can be opened and only the write fails, which gives one
            // report. The other two faults stop the open, and the short length is then reported as
            // well.
            if (fault != kFull)
                conds.insert(conds.begin(), openFailed);
            EXPECT_EQ(conds, vt::assertConds(out));
            // In the blocked case the folder made above still has that name.
            if (fault != kBlockedTemporary) {
                EXPECT_FALSE(vt::fileExists(h.file + ".tmp"));
            }
        }
    }
}

// The version file goes for good, or says why it stays.
TEST_F(SensorFileTest, RemovingTheVersionFile)
{
    const std::string version = kDir + "/snsversion.cfg";
    ASSERT_EQ(0, setVersion(8));
    EXPECT_EQ(0, removeVersion());
    EXPECT_FALSE(vt::fileExists(version));
    // Removing a version file that does not exist succeeds, so the call may be repeated.
    EXPECT_EQ(0, removeVersion()) << "none is no fault";

    ASSERT_EQ(0, setVersion(8));
    // Set up after the version is saved, since a read-only folder would refuse that too.
    vt::FolderFault folder(kDir, vt::FolderFault::ReadOnly);
    if (!folder.active())
        GTEST_SKIP() << folder.error();
    EXPECT_EQ(-1, removeVersion());
    EXPECT_TRUE(vt::fileExists(version));
}

TEST_F(SensorFileTest, WholeFileLoadAndSave)
{
    std::string text = "<Style>\n</Style>\n";
    std::string out = vt::captureStdout([&] {
        EXPECT_EQ(static_cast<int>(text.size()),
                  saveToFile(path(kDir + "/style.xml"), &text[0], text.size()));
    });
    EXPECT_EQ("", out);
    EXPECT_EQ(text, vt::readFile(kDir + "/style.xml"));
    EXPECT_EQ(static_cast<INT64>(text.size()), getFileLen((kDir + "/style.xml").c_str()));

    // loadFromFile reads exactly the length asked for or fails. The text is 17 bytes: asking for
    // 17 or 3 gives that number back, asking for 18 gives -1.
    struct Case {
        const char* name;
        std::string file;
        INT64 len;
        int result;
    } cases[] = {
        {"exact length", kDir + "/style.xml", static_cast<INT64>(text.size()), static_cast<int>(text.size())},
        {"shorter than asked", kDir + "/style.xml", static_cast<INT64>(text.size()) + 1, -1},
        {"part of the file", kDir + "/style.xml", 3, 3},
        {"missing file", kDir + "/none.xml", 4, -1},
        {"negative length", kDir + "/style.xml", -1, -1},
    };
    for (const auto& c : cases) {
        char buf[64];
        // Cleared for each case, so that the loaded bytes are followed by a NUL and can be
        // compared as a string.
        memset(buf, 0, sizeof(buf));
        out = vt::captureStdout(
            [&] { EXPECT_EQ(c.result, loadFromFile(c.file.c_str(), buf, c.len)) << c.name; });
        // Failures are silent here, unlike in keyValFromFile, so the result is the caller's only
        // sign of them.
        EXPECT_EQ("", out) << c.name << ": loadFromFile reports nothing";
        if (c.result > 0) {
            EXPECT_EQ(text.substr(0, c.result), std::string(buf)) << c.name;
        }
    }
    EXPECT_FALSE(vt::fileExists(kLog));
}

TEST_F(SensorFileTest, LoadPrintsItsPathInWhiteAtLevelSix)
{
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/sign"));
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/sign/Debug.sign", "6\n0\n"));
    char buf[4];
    // The path is printed even though the test creates no such file.
    std::string out = vt::captureStdout([&] { loadFromFile("/mnt/x", buf, 4); });
    // The prefix has to stand at the very start of the output. It stops before the line number, so
    // edits to SensorFile.cpp do not break the test.
    EXPECT_EQ(0u, out.find("\033[0m\033[37m[sensor dbg] file:SensorFile.cpp fun:loadFromFile line:"));
    EXPECT_NE(std::string::npos, out.find("\nopen file:/mnt/x\n\033[0m"));
}

TEST_F(SensorFileTest, VersionFile)
{
    const std::string file = kDir + "/snsversion.cfg";
    // At least four bytes are needed, and those beyond are ignored: 09 01 00 00 7f is read as
    // 0x109. A shorter file gives -1.
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file
        int result;
        u32 version;
    } cases[] = {
        {"missing", "", -1, 0x11111111},
        {"three bytes", std::string("\x08\x00\x00", 3), -1, 0x11111111},
        {"four bytes", std::string("\x08\x00\x00\x00", 4), 0, 8},
        {"five bytes", std::string("\x09\x01\x00\x00\x7f", 5), 0, 0x109},
    };
    for (const auto& c : cases) {
        // Removes what the previous case left, so that the case without bytes really finds no
        // file. In the first round there is nothing to remove, hence the ignored result.
        unlink(file.c_str());
        if (!c.bytes.empty()) {
            ASSERT_TRUE(vt::writeFile(file, c.bytes));
        }
        u32 version = 0x11111111;
        EXPECT_EQ(c.result, getVersion(&version)) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(c.version, version) << c.name;
        }
    }
    EXPECT_EQ(0, setVersion(0x01020308));
    EXPECT_EQ(std::string("\x08\x03\x02\x01", 4), vt::readFile(file));
    EXPECT_FALSE(vt::fileExists(file + ".tmp"));

    // Takes the config folder away, so both the open and the write are reported, as for the other
    // saves.
    vt::clearDevice();
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/log"));
    std::string out = vt::captureStdout([] { EXPECT_EQ(-1, setVersion(8)); });
    EXPECT_EQ(2u, count(out, kFailed));
}

TEST_F(SensorFileTest, DetailFieldToU32)
{
    // A field is the name, "=", the value and a closing ")", without which it is not found. An
    // empty value reads as 0, and reading stops at the first character that is no digit, so "4x"
    // is 4. A negative number keeps its bits: -3 gives 0xfffffffd. Of a long number the first nine
    // digits count, so 1234567890123 becomes 123456789.
    struct Case {
        const char* detail;
        const char* name;
        int result;
        u32 value;  // 77 when left unchanged
    } cases[] = {
        {"max_scheme=4)", "max_scheme", 0, 4},
        {"a=1)max_scheme=2)b=3)", "max_scheme", 0, 2},
        {"max_scheme=)", "max_scheme", 0, 0},
        {"max_scheme= 12)", "max_scheme", 0, 12},
        {"max_scheme=-3)", "max_scheme", 0, 0xfffffffd},
        {"max_scheme=4x)", "max_scheme", 0, 4},
        {"new_max_scheme=7)", "max_scheme", 0, 7},
        {"max_scheme=1234567890123)", "max_scheme", 0, 123456789},
        {"sensor=S2M)", "max_scheme", -1, 77},
        {"a=1) max_scheme", "max_scheme", -1, 77},
        {"max_scheme=4", "max_scheme", -1, 77},
        {"", "max_scheme", -1, 77},
        {nullptr, "max_scheme", -1, 77},
        {"max_scheme=4)", nullptr, -1, 77},
    };
    for (const auto& c : cases) {
        u32 value = 77;
        // A null text cannot be streamed into the message, so the word null stands in for it.
        EXPECT_EQ(c.result, getDetailFieldTou32(c.detail, c.name, &value)) << (c.detail ? c.detail : "null");
        EXPECT_EQ(c.value, value) << (c.detail ? c.detail : "null");
    }
    EXPECT_EQ(-1, getDetailFieldTou32("max_scheme=4)", "max_scheme", nullptr));
}

TEST_F(SensorFileTest, DetailFieldToStr)
{
    struct Case {
        const char* detail;
        const char* name;
        // At most one character fewer than this is copied: ABCDEFGHIJ into a size of 4 gives ABC.
        // A size of 1 or 0 copies nothing but still returns 0, because the field was found.
        u32 size;
        int result;
        std::string value;  // the buffer's first size bytes afterwards
    } cases[] = {
        {"sensor=S2X290)", "sensor", 8, 0, std::string("S2X290\0\0", 8)},
        {"sensor=)", "sensor", 4, 0, std::string(4, '\0')},
        {"sensor=ABCDEFGHIJ)", "sensor", 4, 0, std::string("ABC\0", 4)},
        {"sensor=AB)", "sensor", 1, 0, std::string(1, '\0')},
        {"sensor=AB)", "sensor", 0, 0, ""},
        {"lens=M12) sensor", "sensor", 8, -1, std::string(8, '\0')},
        {"sensor=AB", "sensor", 8, -1, std::string(8, '\0')},
    };
    for (const auto& c : cases) {
        char buf[16];
        memset(buf, 0, sizeof(buf));
        EXPECT_EQ(c.result, getDetailFieldToStr(c.detail, c.name, buf, c.size)) << c.detail;
        EXPECT_EQ(c.value, std::string(buf, c.size)) << c.detail;
        // The part of the buffer the call was not told about has to stay zero.
        for (size_t i = c.size; i < sizeof(buf); ++i)
            ASSERT_EQ('\0', buf[i]) << c.detail << ": written past the buffer at " << i;
    }
    char buf[8];
    // Filled with z because a zeroed buffer, as used above, would hide whether a NUL is written.
    // None is, so a caller that wants a C string has to clear its buffer first.
    memset(buf, 'z', sizeof(buf));
    ASSERT_EQ(0, getDetailFieldToStr("sensor=ab)", "sensor", buf, sizeof(buf)));
    EXPECT_EQ("abzzzzzz", std::string(buf, 8)) << "no terminating NUL is added";
}

// Microseconds from a fork to the end of the first save in the child, as
// this machine manages it now (qemu and a loaded machine are slow).
int forkAndSaveMicros(const std::vector<KeyVal>& p_vecRecords)
{
    // Taken before the fork, because the delays in the test below also start there and so include
    // the cost of starting a child.
    auto tStart = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        std::string name = kScheme0;
        keyValToFile(&name[0], const_cast<KeyVal*>(p_vecRecords.data()), 85);
        // Ends the child without running exit handlers or flushing stdio, so output the parent had
        // buffered does not appear twice and no test code runs on in the child.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto nMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - tStart);
    return static_cast<int>(nMicros.count());
}

// A save killed at any moment leaves the old file or the new one, never a
// truncated or mixed file. The kills fall within about three saves of the
// fork, measured first, so that some rounds see a save finished and the
// 200 rounds stay within seconds even under qemu.
TEST_F(SensorFileTest, SaveKilledAtRandomMomentsLeavesOldOrNewFile)
{
    // Both contents have the same length and the same keys and differ in their values, so a file
    // put together from both would equal neither.
    const auto a = scheme(85, 1);
    const auto b = scheme(85, 2);
    const std::string bytesA = littleEndian(a);
    const std::string bytesB = littleEndian(b);
    // The first content is in place before any child starts, so a kill that comes before the first
    // finished save also finds a whole file.
    keyValToFile(path(kScheme0), const_cast<KeyVal*>(a.data()), 85);
    // The slowest of three runs, so that one lucky fast run does not make the delays too short.
    int nSlowest = 0;
    for (int i = 0; i < 3; ++i)
        nSlowest = std::max(nSlowest, forkAndSaveMicros(a));

    std::mt19937 random(20261220);
    // Up to three times the slowest save, but not below 3000 microseconds: a slowest save of 500
    // gives 3000, one of 4000 gives 12000.
    std::uniform_int_distribution<int> delay(0, std::max(3000, 3 * nSlowest));
    int rounds[2] = {0, 0};  // rounds that found the first, the second content
    for (int round = 0; round < 200; ++round) {
        // Empties the stdio buffer so that the child does not inherit pending text and write it a
        // second time.
        fflush(stdout);
        pid_t child = fork();
        // Must be fatal: with -1 as the process id, the kill below would go to every process this
        // one may signal.
        ASSERT_NE(-1, child);
        if (child == 0) {
            std::string name = kScheme0;
            // Runs until the child is killed, so the child cannot get back into the test. It
            // starts with the second content, which differs from what the file holds at first, so
            // finding that content proves a finished save.
            for (int i = 0;; ++i)
                keyValToFile(&name[0], const_cast<KeyVal*>(i % 2 ? a.data() : b.data()), 85);
        }
        usleep(delay(random));
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        // The file is read only after the child is gone. Otherwise a save still under way could
        // change it during the check.
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // Confirms that the kill ended the child and that it did not leave the loop by itself.
        ASSERT_TRUE(WIFSIGNALED(status));
        std::string bytes = vt::readFile(kScheme0);
        ASSERT_TRUE(bytes == bytesA || bytes == bytesB)
            << "round " << round << ": " << bytes.size() << " bytes";
        // The file carries over from round to round, so a round may count content saved in an
        // earlier one. The check below therefore needs just one finished save of the second
        // content in all 200 rounds.
        ++rounds[bytes == bytesA ? 0 : 1];
    }
    EXPECT_GT(rounds[1], 0) << "no round got as far as a finished save";
    EXPECT_FALSE(vt::fileExists(kLog)) << "no save reported a failure";
}

}  // namespace
