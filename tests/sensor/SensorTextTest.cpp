// Heap texts loaded whole from a file: always a valid, NUL-terminated text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DeviceSandbox.h"
#include "SensorFile.h"
#include "SensorText.h"
#include "StyleTestSupport.h"

namespace {

// Runs the text functions in the order they depend on each other: the file length sizes the
// buffer, the buffer is filled, and the caller releases it with free(). The table covers the
// states a file can be in, and a separate test passes a negative length and a null buffer.
struct TextCase {
    const char* szName;
    const char* szContent;  // null: no file
    int nLoaded;  // result of loadTextBuffer
    const char* szText;
};

// The count tells an empty file (0) from a missing one (-1), though both leave an empty text.
// "<Style />" counts 9, without its NUL.
const TextCase kTextCases[] = {
    {"File", "<Style />", 9, "<Style />"},
    {"EmptyFile", "", 0, ""},
    {"MissingFile", nullptr, -1, ""},
};

class SensorTextCases : public testing::TestWithParam<TextCase> {
protected:
    // MissingFile relies on no text.xml being left by an earlier case.
    void SetUp() override { vt::clearDevice(); }
};

TEST_P(SensorTextCases, GiveANulTerminatedBufferOfLengthPlusOne)
{
    const TextCase& c = GetParam();
    const char* szPath = "/tmp/text.xml";
    if (c.szContent != nullptr) {
        ASSERT_TRUE(vt::writeFile(szPath, c.szContent));
    }
    INT64 nLen = 0;
    char* szBuffer = nullptr;
    int nLoaded = 0;
    vt::captureStdout([&] {
        nLen = getFileLen(szPath);
        szBuffer = allocTextBuffer(nLen);
        nLoaded = loadTextBuffer(szPath, szBuffer, nLen);
    });
    ASSERT_NE(nullptr, szBuffer);
    EXPECT_EQ(c.nLoaded, nLoaded);
    EXPECT_STREQ(c.szText, szBuffer);
    EXPECT_EQ(strlen(c.szText), strlen(szBuffer));
    free(szBuffer);
}

INSTANTIATE_TEST_SUITE_P(Files, SensorTextCases, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST(SensorText, NegativeLengthGivesOneZeroByte)
{
    char* szBuffer = allocTextBuffer(-1);
    ASSERT_NE(nullptr, szBuffer);
    EXPECT_EQ('\0', szBuffer[0]);
    // The null buffer comes with a length of 5, and the answer must still be -1.
    EXPECT_EQ(-1, loadTextBuffer("/tmp/none", nullptr, 5));
    free(szBuffer);
}

}  // namespace
