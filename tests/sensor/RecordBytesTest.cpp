// The parameter and version files a build writes must be byte for byte the
// same on the workstation and on the camera (32-bit ARM): a scheme saved by
// one is read by the other. The expected files are checked in.

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SensorFile.h"

namespace {

// The same records as tests/data/records.cfg, written independently of
// this code (little-endian u32 key, u32 value).
const KeyVal kRecords[] = {
    {8000, 0},
    {8001, 86399},
    {8002, 0},
    {8003, 0},
    {8004, 1},
    {34, 60},
    {35, static_cast<u32>(-5)},
    {145, 100},
    {0xFFFFFFFFu, 0x7FFFFFFFu},
    {2496, 0x80000000u},
};
const u32 kRecordCount = sizeof(kRecords) / sizeof(kRecords[0]);

class RecordBytes : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/mnt/mtd/code/config_file"));
    }
};

TEST_F(RecordBytes, ParameterFileMatchesTheCheckedInBytes)
{
    KeyVal records[kRecordCount];
    std::copy(kRecords, kRecords + kRecordCount, records);
    char name[] = "/mnt/mtd/code/config_file/sensor0.cfg";
    ASSERT_EQ(0, keyValToFile(name, records, kRecordCount));
    EXPECT_EQ(vt::readFile(vt::sourcePath("tests/data/records.cfg")), vt::readFile(name));

    KeyVal back[kRecordCount] = {};
    keyValFromFile(name, back, kRecordCount);
    for (u32 i = 0; i < kRecordCount; ++i) {
        EXPECT_EQ(kRecords[i].key, back[i].key) << i;
        EXPECT_EQ(kRecords[i].value, back[i].value) << i;
    }
}

TEST_F(RecordBytes, VersionFileMatchesTheCheckedInBytes)
{
    ASSERT_EQ(0, setVersion(0x01020304));
    EXPECT_EQ(vt::readFile(vt::sourcePath("tests/data/snsversion.cfg")),
              vt::readFile("/mnt/mtd/code/config_file/snsversion.cfg"));
    u32 version = 0;
    ASSERT_EQ(0, getVersion(&version));
    EXPECT_EQ(0x01020304u, version);
}

}  // namespace
