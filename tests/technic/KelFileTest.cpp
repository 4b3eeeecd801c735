/*
 * Checks KelFile against real files in the sandboxed device folders: which flags give which stream
 * mode, what each mode does to a file's bytes, and what the calls return on closed, read-only or
 * null input. The fixture gives each of its tests an empty folder, and the tests then compare the
 * return values with what is on disk. Two parameterized fixtures build on it, one for opening and
 * writing, one for reading lines. The last test looks from a child process for leaked descriptors.
 */
#include "KelFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "DeviceSandbox.h"

namespace {

// Lies below /mnt/mtd, which clearDevice removes.
const std::string kDir = "/mnt/mtd/kelfile";
const std::string kPath = kDir + "/data.bin";

class KelFileTest : public testing::Test {
protected:
    // Clearing comes before the test, so leftovers of one that failed halfway cannot reach the
    // next. It takes kDir away as well, which is why the folder is made again each time.
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs(kDir));
    }
};

struct ModeCase {
    // As the table shows, 0x01, 0x02 and 0x04 choose the kind of access and exclude each other,
    // while 0x20 and 0x40 only modify it: 0x02 gives "ab", 0x42 "wb". 0x40 alone does not change
    // 0x04; with 0x20 added, 0x64 gives "w+b". 0x80 has no effect: 0x81 opens like 0x01, and 0x80
    // by itself is refused.
    unsigned char flags;
    const char* mode;  // null: refused
};

// Every combination of the five flags against the table of modes; the
// first matching row wins.
const ModeCase kModes[] = {
    {0x00, nullptr}, {0x20, nullptr}, {0x40, nullptr}, {0x60, nullptr}, {0x01, "rb"},
    {0x21, "rb"},    {0x41, "rb"},    {0x61, "rb"},    {0x03, nullptr}, {0x05, nullptr},
    {0x07, nullptr}, {0x63, nullptr}, {0x06, nullptr}, {0x26, nullptr}, {0x46, nullptr},
    {0x42, "wb"},    {0x62, "wb"},    {0x02, "ab"},    {0x22, "ab"},    {0x64, "w+b"},
    {0x24, "a+b"},   {0x04, "r+b"},   {0x44, "r+b"},   {0x80, nullptr}, {0x81, "rb"},
};

// Asks modeFor directly, so no file is touched and a wrong row shows apart from any effect on
// disk.
TEST_F(KelFileTest, FlagsSelectTheStreamMode)
{
    for (const ModeCase& c : kModes) {
        // The cast makes the flags print as a number; an unsigned char would print as a character.
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int(c.flags));
        const char* mode = KelFile::modeFor(c.flags);
        if (!c.mode)
            EXPECT_EQ(nullptr, mode);
        else
            EXPECT_STREQ(c.mode, mode);
    }
}

// One open, with the state of the file before and after it.
struct OpenCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    unsigned char flags;
    bool existing;  // "old!" is in the file before the open
    bool opens;
    std::string after;  // file bytes after writing "NEW" and closing
    bool fileAfterwards;
};

// Takes SetUp from KelFileTest, so each case starts in an empty folder.
class KelFileOpenTest : public KelFileTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(KelFileOpenTest, OpensAndWritesAsTheModeSays)
{
    const OpenCase& c = GetParam();
    if (c.existing) {
        ASSERT_TRUE(vt::writeFile(kPath, "old!"));
    }
    {
        // The inner scope destroys the object, and so closes the file, before the bytes on disk
        // are compared.
        KelFile file;
        ASSERT_EQ(c.opens, file.open(kPath.c_str(), c.flags));
        EXPECT_EQ(c.opens, file.getFileHandle() != nullptr);
        // The result is left unchecked because the write must fail in the read-only and refused
        // cases; the bytes compared below decide.
        file.write("NEW", 3);
    }
    EXPECT_EQ(c.fileAfterwards, vt::fileExists(kPath));
    if (c.fileAfterwards) {
        EXPECT_EQ(c.after, vt::readFile(kPath));
    }
}

// Starting from "old!", 0x04 writes over the first three bytes and leaves "NEW!", 0x24 appends and
// leaves "old!NEW", and 0x64 empties the file first and leaves "NEW". Refused flags must neither
// change an existing file nor create a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, KelFileOpenTest,
    testing::Values(OpenCase{"ReadExisting", 0x01, true, true, "old!", true},
                    OpenCase{"ReadMissing", 0x01, false, false, "", false},
                    OpenCase{"TruncateEmpties", 0x42, true, true, "NEW", true},
                    OpenCase{"TruncateCreates", 0x42, false, true, "NEW", true},
                    OpenCase{"AppendCreate", 0x22, true, true, "old!NEW", true},
                    OpenCase{"AppendCreatesMissing", 0x22, false, true, "NEW", true},
                    OpenCase{"WriteAppends", 0x02, true, true, "old!NEW", true},
                    OpenCase{"ReadWriteAtStart", 0x04, true, true, "NEW!", true},
                    OpenCase{"ReadWriteMissing", 0x04, false, false, "", false},
                    OpenCase{"ReadWriteCreateAppends", 0x24, true, true, "old!NEW", true},
                    OpenCase{"ReadWriteCreateTruncate", 0x64, true, true, "NEW", true},
                    OpenCase{"RefusedKeepsFile", 0x03, true, false, "old!", true},
                    OpenCase{"RefusedTouchesNothing", 0x03, false, false, "", false},
                    OpenCase{"NoModeRefused", 0x60, false, false, "", false}),
    [](const testing::TestParamInfo<OpenCase>& p_stInfo) { return p_stInfo.param.name; });

TEST_F(KelFileTest, NullPathAndMissingFolderFail)
{
    KelFile file;
    EXPECT_FALSE(file.open(nullptr, KelFile::modeRead));
    // Even a mode that creates files does not create the folder above them.
    EXPECT_FALSE(file.open("/mnt/mtd/nowhere/x.bin", KelFile::modeWrite | KelFile::modeTruncate));
    EXPECT_FALSE(file.open(kDir.c_str(), KelFile::modeWrite));  // a folder
    EXPECT_EQ(nullptr, file.getFileHandle());
}

// Callers go on reading and writing after a failed open: every operation
// answers with its failure value.
TEST_F(KelFileTest, ClosedObjectAnswersWithFailureValues)
{
    KelFile file;
    // Fails because the file is missing, which leaves the object without a stream.
    file.open("/mnt/mtd/missing.bin", KelFile::modeRead);
    char buffer[8] = {};
    // Closing what is not open counts as success, unlike the other calls.
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.flush());
    EXPECT_EQ(-1, file.write("data", 4));
    EXPECT_NE(8, file.read(buffer, 8));
    // A read of 0 bytes must not answer 0 here, or a caller comparing it with the count asked for
    // would take it for success.
    EXPECT_NE(0, file.read(buffer, 0));
    EXPECT_EQ(-1, file.getLength());
    EXPECT_EQ(nullptr, file.getFileHandle());
}

TEST_F(KelFileTest, NullDataIsRefusedOnAnOpenFile)
{
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeWrite | KelFile::modeTruncate));
    EXPECT_EQ(-1, file.write(nullptr, 4));
    EXPECT_NE(4, file.read(nullptr, 4));
    EXPECT_TRUE(file.close());
    // The refused write left no bytes behind, even after the close.
    EXPECT_EQ("", vt::readFile(kPath));
}

TEST_F(KelFileTest, LengthIsTheSizeOnDisk)
{
    ASSERT_TRUE(vt::writeFile(kPath, "0123456789"));
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeRead));
    EXPECT_EQ(10, file.getLength());
    ASSERT_TRUE(file.close());

    // The same object is used again after close, now on a file that this open empties.
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeWrite | KelFile::modeTruncate));
    EXPECT_EQ(0, file.getLength());
    EXPECT_EQ(5, file.write("abcde", 5));
    // The five bytes may still be in the stream's buffer; the flush brings them to disk, where the
    // length is taken.
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(5, file.getLength());
}

TEST_F(KelFileTest, ReadReturnsTheCountRead)
{
    ASSERT_TRUE(vt::writeFile(kPath, "abcdef"));
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeRead));
    char buffer[16] = {};
    EXPECT_EQ(4, file.read(buffer, 4));
    EXPECT_EQ(std::string("abcd"), std::string(buffer, 4));
    // Four of the six bytes are used up, so asking for 10 gives the remaining 2.
    EXPECT_EQ(2, file.read(buffer, 10));  // short read at the end
    // At the end of the file the count is simply 0.
    EXPECT_EQ(0, file.read(buffer, 4));
}

TEST_F(KelFileTest, WriteToAReadOnlyStreamFails)
{
    ASSERT_TRUE(vt::writeFile(kPath, "abc"));
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeRead));
    // The stream was opened as "rb", so the write must report failure at once and not only at the
    // close.
    EXPECT_EQ(-1, file.write("xyz", 3));
    file.close();
    EXPECT_EQ("abc", vt::readFile(kPath));
}

TEST_F(KelFileTest, DestructionClosesAndFlushes)
{
    {
        // There is no call to close here; the end of the scope alone must bring the seven bytes to
        // disk.
        KelFile file;
        ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeWrite | KelFile::modeTruncate));
        ASSERT_EQ(7, file.write("pending", 7));
    }
    EXPECT_EQ("pending", vt::readFile(kPath));
}

// A second open on an object that still holds a stream must not lose the
// first stream's buffered data.
TEST_F(KelFileTest, ReopenClosesThePreviousStreamFirst)
{
    const std::string other = kDir + "/other.bin";
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeWrite | KelFile::modeTruncate));
    ASSERT_EQ(5, file.write("first", 5));
    ASSERT_TRUE(file.open(other.c_str(), KelFile::modeWrite | KelFile::modeTruncate));
    // Read while the second file is still open, so the bytes can only be there if the second open
    // closed or flushed the first stream.
    EXPECT_EQ("first", vt::readFile(kPath));
    ASSERT_EQ(6, file.write("second", 6));
    EXPECT_TRUE(file.close());
    EXPECT_EQ("second", vt::readFile(other));
}

TEST_F(KelFileTest, FileRemovedWhileOpenStaysReadable)
{
    ASSERT_TRUE(vt::writeFile(kPath, "kept"));
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeRead));
    // Removing the name leaves the data in place for as long as a descriptor is open.
    ASSERT_EQ(0, unlink(kPath.c_str()));
    // The path no longer exists, so the length has to come from the open stream.
    EXPECT_EQ(4, file.getLength());
    char buffer[4];
    EXPECT_EQ(4, file.read(buffer, 4));
    EXPECT_TRUE(file.close());
}

struct LineCase {
    const char* name;
    std::string content;
    // Each entry keeps its line feed, except a last line that had none in the file.
    std::vector<std::string> lines;  // then an empty string
};

class ReadOneLineTest : public KelFileTest, public testing::WithParamInterface<LineCase> {};

TEST_P(ReadOneLineTest, ReturnsLinesWithTheirLineFeed)
{
    const LineCase& c = GetParam();
    ASSERT_TRUE(vt::writeFile(kPath, c.content));
    KelFile file;
    ASSERT_TRUE(file.open(kPath.c_str(), KelFile::modeRead));
    for (const std::string& expected : c.lines)
        EXPECT_EQ(expected, KelFile::ReadOneLine(file.getFileHandle()));
    // One call past the last line gives "". An empty line inside the file gives "\n", so a caller
    // can tell the two apart.
    EXPECT_EQ("", KelFile::ReadOneLine(file.getFileHandle()));
}

// LongLine expects 1001 characters in one piece, so a line must not be cut at the size of some
// smaller read buffer.
INSTANTIATE_TEST_SUITE_P(Cases, ReadOneLineTest,
                         testing::Values(LineCase{"Empty", "", {}}, LineCase{"OneNumber", "3\n", {"3\n"}},
                                         LineCase{"NoFinalLineFeed", "3\n1", {"3\n", "1"}},
                                         LineCase{"EmptyLineInside", "a\n\nb\n", {"a\n", "\n", "b\n"}},
                                         LineCase{"LongLine",
                                                  std::string(1000, 'x') + "\nend\n",
                                                  {std::string(1000, 'x') + "\n", "end\n"}}),
                         [](const testing::TestParamInfo<LineCase>& p_stInfo) {
                             return p_stInfo.param.name;
                         });

// Needs no file, so it does without the fixture.
TEST(KelFileNullStreamTest, ReadOneLineOfNullIsEmpty) { EXPECT_EQ("", KelFile::ReadOneLine(nullptr)); }

// Whether a command started through the shell finds descriptor p_nFd open.
bool shellSeesDescriptor(int p_nFd)
{
    // /proc/self is the process that runs the test command, so the entry exists only if the
    // descriptor was inherited.
    const std::string command = "test -e /proc/self/fd/" + std::to_string(p_nFd);
    return std::system(command.c_str()) == 0;
}

// No descriptor of an open KelFile reaches a child started through the
// shell, whichever flags opened it; one opened plainly does, which shows
// that the probe would see a leak.
TEST_F(KelFileTest, DescriptorIsNotInheritedByAShellCommand)
{
    ASSERT_TRUE(vt::writeFile(kPath, "old!"));
    // Opened without O_CLOEXEC on purpose, as the descriptor that must show up in the child.
    const int plain = ::open(kPath.c_str(), O_RDONLY);
    ASSERT_GE(plain, 0);
    EXPECT_TRUE(shellSeesDescriptor(plain));
    ::close(plain);

    // These give "rb", "wb", "ab", "a+b" and "r+b" in turn. 0x01 and 0x04 need an existing file,
    // which the write above provides; 0x42 empties it but does not remove it.
    for (unsigned char flags : {0x01, 0x42, 0x22, 0x24, 0x04}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int(flags));
        KelFile file;
        ASSERT_TRUE(file.open(kPath.c_str(), flags));
        EXPECT_FALSE(shellSeesDescriptor(fileno(file.getFileHandle())));
    }
}

}  // namespace
