// Lifecycle of the controller: the first start on an empty device, the
// version check of the saved schemes, a device without user schemes, uinit
// followed by a new init, and destruction without init.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "IspSim.h"

namespace {

using vt::ControllerTest;

// Returns 0 when the path cannot be examined. Two missing files would therefore compare equal, so
// a test has to make sure the file exists by other means.
ino_t inodeOf(const std::string& p_strPath)
{
    struct stat st {};
    return stat(p_strPath.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ShippedDeviceTest : public ControllerTest {
protected:
    // Deliberately does not call the base SetUp(): the shipped camera is laid out instead of the
    // small test device.
    void SetUp() override { vt::layShippedCamera(); }
};

TEST_F(ShippedDeviceTest, FirstStartOnAnEmptyDeviceWritesEverySchemeFromTheFactoryValues)
{
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "4\n0\n"));  // warnings shown
    // The stale file sits in a sibling folder, so it disappears only if the config* wildcard of
    // the removal command is expanded by a shell.
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/code/config_old"));
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_old/sensor_stale.cfg", "old"));

    start("max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)");

    EXPECT_NE(
        std::string::npos,
        m_strInitOut.find("check the sensor version,   local(0) --> libvistune.so(8), source the cmd: rm -rf "
                          "/mnt/mtd/code/config*/sensor*\n"))
        << m_strInitOut;
    EXPECT_FALSE(vt::fileExists("/mnt/mtd/code/config_old/sensor_stale.cfg")) << "removal command ran";
    // The version is stored as a four-byte little-endian word. The explicit length is needed
    // because the string would otherwise end at the first zero byte.
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));

    // The default scheme sits directly behind the user schemes, so its index equals their number:
    // 0 to 3 are the user's, 4 is the default.
    const u32 nDefault = 4;
    EXPECT_EQ(0u, cached(nDefault, KEY_SCHEME_ENABLE)) << "the default scheme stays disabled";
    for (int i = 0; i < 4; ++i) {
        std::vector<KeyVal> vecFile = vt::readScheme(vt::schemeFile(i));
        ASSERT_EQ(85u, vecFile.size()) << "scheme " << i;
        EXPECT_EQ(KEY_SCHEME_ENABLE, vecFile[0].key);
        // The enable record is the only one that may differ from the default scheme: scheme 0 is
        // switched on so that one scheme is in force. The loop below therefore starts at record 1.
        EXPECT_EQ(i == 0 ? 1u : 0u, vecFile[0].value) << "enable of scheme " << i;
        for (size_t k = 1; k < vecFile.size(); ++k)
            EXPECT_EQ(cached(nDefault, vecFile[k].key), vecFile[k].value)
                << "scheme " << i << " key " << vecFile[k].key;
        EXPECT_EQ(50u, vt::valueOf(vecFile, KEY_BRIGHTNESS));
    }
    EXPECT_EQ(0, currentScheme()) << "scheme 0 covers the whole day";
}

// nVersion counts only when bVersionFile is true; otherwise no version file is written at all.
struct VersionCase {
    const char* name;
    bool bVersionFile;
    u32 nVersion;
    bool bKept;  // the saved schemes survive
};

class VersionCheckTest : public ControllerTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheckTest, SavedSchemesSurviveOnlyTheirOwnVersion)
{
    std::vector<KeyVal> vecSaved = vt::tinyScheme(1, 0, 0, 24, 0);
    // 77 differs from the factory value of 50, so the brightness alone tells a kept scheme from a
    // rewritten one.
    vt::setValue(vecSaved, KEY_BRIGHTNESS, 77);
    vt::writeScheme(vt::schemeFile(0), vecSaved);
    vt::writeScheme(vt::schemeFile(1), vt::tinyScheme(0, 0, 0, 24, 0));
    if (GetParam().bVersionFile)
        vt::writeVersion(GetParam().nVersion);
    // Taken after the files are laid out and before init, the only moment at which it identifies
    // the saved file.
    ino_t nInode = inodeOf(vt::schemeFile(0));

    start();

    EXPECT_EQ(GetParam().bKept ? 77u : 50u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(GetParam().bKept ? 77u : 50u, vt::valueOf(vt::readScheme(vt::schemeFile(0)), KEY_BRIGHTNESS));
    // A save replaces the file through a new one, so a kept file keeps its inode.
    if (GetParam().bKept) {
        EXPECT_EQ(nInode, inodeOf(vt::schemeFile(0))) << "scheme file rewritten";
    }
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));
}

// A missing version counts as a different one: only the exact 8 keeps the files, while none and 7
// both lead back to the factory values.
INSTANTIATE_TEST_SUITE_P(Versions, VersionCheckTest,
                         testing::Values(VersionCase{"None", false, 0, false},
                                         VersionCase{"Seven", true, 7, false},
                                         VersionCase{"Eight", true, 8, true}),
                         [](const testing::TestParamInfo<VersionCase>& p_stInfo) {
                             return p_stInfo.param.name;
                         });

TEST_F(ControllerTest, ShortOrBrokenSchemeFileLeavesTheFactoryValuesBehindWhatItHolds)
{
    std::vector<KeyVal> vecShort = vt::tinyScheme(1, 0, 0, 24, 0);
    vt::setValue(vecShort, KEY_BRIGHTNESS, 77);
    // Leaves the five scheme keys and two more records, brightness among them. Contrast falls
    // behind the cut and must come from the factory values.
    vecShort.resize(7);  // a file of an older library with fewer keys
    vt::writeScheme(vt::schemeFile(0), vecShort);
    // Without the matching version the removal at start would delete both prepared entries before
    // they are read.
    vt::writeVersion(8);
    // A directory in place of the file makes reading fail for scheme 1 only, so scheme 0 shows
    // that one bad file does not spoil the others.
    ASSERT_TRUE(vt::makeDirs(vt::schemeFile(1)));  // a scheme that cannot be read

    start();

    EXPECT_EQ(77u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(50u, cached(0, KEY_CONTRAST)) << "beyond the short file";
    EXPECT_EQ(60u, cached(0, KEY_DTN_THR));
    EXPECT_EQ(50u, cached(1, KEY_BRIGHTNESS)) << "unreadable file";
    EXPECT_EQ(30u, cached(1, KEY_NTD_THR));
}

TEST_F(ControllerTest, WithoutUserSchemesTheDefaultSchemeIsAppliedAndNoFileIsTouched)
{
    start("max_scheme=0)");

    EXPECT_FALSE(vt::fileExists(vt::schemeFile(0)));
    EXPECT_EQ(0, currentScheme()) << "the default scheme is index nSchemeSum = 0";
    // Index 0 alone would not prove that the default scheme was applied, so the values that
    // reached the ISP are checked too.
    std::vector<std::pair<int32_t, uint32_t>> vecSent = vt::sentSets();
    EXPECT_NE(vecSent.end(),
              std::find(vecSent.begin(), vecSent.end(), std::make_pair(int32_t(34), uint32_t(50))));
    EXPECT_NE(vecSent.end(),
              std::find(vecSent.begin(), vecSent.end(), std::make_pair(int32_t(2321), uint32_t(50))));
}

TEST_F(ControllerTest, FirstSwitchSendsEveryKeyButTheSchemeKeysAndTheOneShotActions)
{
    start();
    // The order is part of the expectation. 145 and 146 share one record, as do 149 to 152, yet
    // each key still sends its own command.
    std::vector<int32_t> vecExpected = {34, 2337, 2353, 2321, 2384, 2385, 2368, 2416, 2436,
                                        16, 1536, 145,  146,  149,  150,  151,  152};
    EXPECT_EQ(vecExpected, vt::sentCommands());
}

TEST_F(ControllerTest, UinitReleasesAndANewInitRebuilds)
{
    start();
    EXPECT_EQ(85, g_nKeyCmdNum);
    ASSERT_NE(nullptr, g_pKeyCmdMap);
    // Moves mode and scheme away from their initial values, so the checks after stop() show that
    // uinit really resets them to 1 and -1.
    ASSERT_TRUE(m_objController.setParamMode(0));
    ASSERT_TRUE(m_objController.setParamScheme(1));

    stop();
    EXPECT_EQ(nullptr, g_pKeyCmdMap);
    // Only the pointer is reset; the count keeps the size of the last build.
    EXPECT_EQ(85, g_nKeyCmdNum);
    EXPECT_EQ(-1, currentScheme());
    int nMode = -1;
    EXPECT_TRUE(m_objController.getParamMode(nMode));
    EXPECT_EQ(1, nMode);
    u32 nVal = 0;
    EXPECT_EQ(-1, m_objController.getKeyValFromCache(0, KEY_BRIGHTNESS, nVal)) << "no scheme table";

    isp_sim::clearCallLog();
    start();
    EXPECT_EQ(85, g_nKeyCmdNum);
    ASSERT_NE(nullptr, g_pKeyCmdMap);
    EXPECT_EQ(0, currentScheme()) << "automatic again";
    // 17 is the length of the complete first switch. If the controller still remembered what the
    // ISP held before uinit, the unchanged keys would be skipped and the number would be smaller.
    EXPECT_EQ(17u, vt::sentSets().size()) << "a fresh start sends everything again";
}

TEST_F(ControllerTest, AStyleOfMoreThanAHundredParametersKeepsTheFirstHundred)
{
    std::string strStyle =
        "<S><Tab key=\"scheme\"><P id=\"8000\" value=\"0\"/><P id=\"8001\" value=\"0\"/>"
        "<P id=\"8002\" value=\"0\"/><P id=\"8003\" value=\"24\"/><P id=\"8004\" value=\"0\"/></Tab><Tab>";
    // With the five scheme keys this makes 120 parameters. The first hundred are those five and
    // the ids 10000 to 10094, so 10095 is the first one dropped.
    for (int i = 0; i < 115; ++i)
        strStyle += "<P id=\"" + std::to_string(10000 + i) + "\" value=\"" + std::to_string(i) + "\"/>";
    ASSERT_TRUE(vt::writeFile(vt::kStyleFile, strStyle + "</Tab></S>"));

    start();

    std::vector<std::string> vecConds = vt::assertConds(m_strInitOut);
    ASSERT_FALSE(vecConds.empty());
    // Only the first report is compared, as the cut-off style may cause further ones later in the
    // start.
    EXPECT_EQ("SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)", vecConds.front());
    EXPECT_NE(std::string::npos, m_strInitOut.find("p_pnKeyValNum(100)\n"));
    // Each record is a key and a value of four bytes each, so 100 records fill 800 bytes.
    EXPECT_EQ(800u, vt::readFile(vt::schemeFile(0)).size()) << "100 records";
    EXPECT_EQ(94u, cached(0, 10094));
    u32 nVal = 0;
    EXPECT_EQ(-1, m_objController.getKeyValFromCache(0, 10095, nVal)) << "beyond the hundredth";
}

// A style that repeats a key is a factory fault the camera names at its
// start, once (not again at a reset's restart), and runs as before.
TEST_F(ControllerTest, AStyleThatRepeatsAKeyIsReportedAtTheStart)
{
    std::string strStyle = vt::kTinyStyle;
    // Puts a second brightness in front of key 1536. Counting from 0, the original is record 5 and
    // the new one record 15, the two positions named in the report.
    strStyle.replace(strStyle.find("<P id=\"1536\""), 0, "<P id=\"34\" value=\"70\"/>");
    ASSERT_TRUE(vt::writeFile(vt::kStyleFile, strStyle));

    start();
    EXPECT_EQ(std::vector<std::string>{"every key once in the factory values"},
              vt::assertConds(m_strInitOut));
    EXPECT_NE(std::string::npos, m_strInitOut.find("key(34) at record 5 and 15: the ISP keeps the last"))
        << m_strInitOut;
    // Records are sent in their stored order, so the later 70 overwrites the 50 sent before it.
    EXPECT_EQ(70, isp_sim::value(KEY_BRIGHTNESS)) << "the last default, as before";

    std::string strOut = vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetParameters()); });
    EXPECT_EQ(std::vector<std::string>{}, vt::assertConds(strOut));
}

TEST_F(ControllerTest, ASchemeCountBeyondTheFlashFolderIsReportedAndTheDefaultUsed)
{
    // A count above the limit is not cut down to the limit but replaced by the default of four:
    // files 0 to 3 are written, and index 4 is the default scheme.
    start("max_scheme=999999999)");

    EXPECT_EQ(std::vector<std::string>{"p_stSysConf->nSchemeSum <= SNS_SCHEME_SUM_MAX"},
              vt::assertConds(m_strInitOut));
    EXPECT_TRUE(vt::fileExists(vt::schemeFile(3)));
    EXPECT_FALSE(vt::fileExists(vt::schemeFile(4)));
    EXPECT_TRUE(m_objController.setParamScheme(4)) << "the default scheme";
}

TEST(ControllerWithoutInit, IsDestroyedCleanlyAndAnswersWithoutATable)
{
    ISensorController objController;
    int nScheme = 0;
    // Asking for the scheme succeeds even without init; -1 is the answer for no scheme in force,
    // so the return value alone does not reveal it.
    EXPECT_TRUE(objController.getParamScheme(nScheme));
    EXPECT_EQ(-1, nScheme);
    u32 nVal = 0;
    EXPECT_EQ(-1, objController.getKeyValFromCache(0, KEY_BRIGHTNESS, nVal));
    // Only the sign is checked: any negative result counts as a refusal to store without a table.
    EXPECT_GT(0, objController.setKeyValToCache(0, KEY_BRIGHTNESS, 1, false));
    // The switch has to fail with a single report instead of reaching for a scheme table that was
    // never allocated.
    std::string strOut = vt::captureStdout([&] { EXPECT_FALSE(objController.setParamScheme(0)); });
    EXPECT_EQ(1u, vt::assertConds(strOut).size()) << strOut;
}

}  // namespace
