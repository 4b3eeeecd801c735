// A flash that fails the controller, at a start, a save or a factory reset:
// whatever fails, the ISP holds what the store says is in force, flush says
// 0 only when the next start finds what it saved, and a start that can
// neither read nor create scheme 0 says so once in the error log.
//
// Each case lays a device, starts it, breaks the flash, maybe resets, sets
// a value and flushes, then starts again; at every step the ISP, the store
// and the files are held against each other.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "FolderFault.h"

namespace {

const char* const kConfigDir = "/mnt/mtd/code/config_file";
const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";
const char* const kLostScheme = "scheme 0 can be neither read nor created";

// Keys that reach the ISP unchanged, under their own command.
const u32 kPlainKeys[] = {KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_SHARPNESS, KEY_EXPOSE_MODE};

int count(const std::string& p_strText, const std::string& p_strPart)
{
    int n = 0;
    for (size_t at = p_strText.find(p_strPart); at != std::string::npos;
         at = p_strText.find(p_strPart, at + 1))
        ++n;
    return n;
}

struct FlashCase {
    const char* name;
    std::function<void()> lay;  // the flash before the first start
    std::function<bool()> fault;  // breaks it while running; false: the fault could not be made
    int nReset;  // -1 no reset, else the reset's expected result (0 false, 1 true)
    int nFlush;  // what flush gives for a value set afterwards
    int nLost;  // records of a lost scheme 0 in the error log up to the flush
    std::function<void()> heal;  // before the second start
    int nLostAgain;  // ... of the second start
    u32 nBrightness;  // what the second start finds in force
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class FailingFlashTest : public vt::ControllerTest, public testing::WithParamInterface<FlashCase> {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "1\n0\n"));
        // Scheme 0 saved with brightness 61, all day.
        std::vector<KeyVal> vecSaved = vt::tinyScheme(1, 0, 0, 24, 0);
        vt::setValue(vecSaved, KEY_BRIGHTNESS, 61);
        vt::writeScheme(vt::schemeFile(0), vecSaved);
        vt::writeScheme(vt::schemeFile(1), vt::tinyScheme(0, 0, 0, 24, 0));
        vt::writeVersion(8);
    }

    void TearDown() override
    {
        ControllerTest::TearDown();
        s_pFault.reset();
    }

    // The values of the scheme in force, as the store holds them.
    std::vector<KeyVal> stored(int p_nScheme)
    {
        std::vector<KeyVal> vecKeyVal = vt::tinyFactory();
        for (KeyVal& kv : vecKeyVal)
            EXPECT_LE(0, m_objController.getKeyValFromCache(static_cast<u32>(p_nScheme), kv.key, kv.value));
        return vecKeyVal;
    }

    // The ISP holds the store's values of the scheme in force.
    void expectIspHoldsTheStore(const char* p_szWhen)
    {
        SCOPED_TRACE(p_szWhen);
        int nScheme = currentScheme();
        ASSERT_TRUE(nScheme >= 0 && nScheme <= 2) << nScheme;
        for (u32 nKey : kPlainKeys)
            EXPECT_EQ(static_cast<int32_t>(cached(nScheme, nKey)), isp_sim::value(static_cast<int32_t>(nKey)))
                << "scheme " << nScheme << " key " << nKey;
    }

    static std::string readLog()
    {
        std::string strLog = vt::readFile(kErrorLog);
        unlink(kErrorLog);
        return strLog;
    }

public:
    // A fault of a folder that lasts to the end of the case.
    static bool hold(vt::FolderFault::Kind p_eKind)
    {
        s_pFault = std::make_unique<vt::FolderFault>(kConfigDir, p_eKind);
        return s_pFault->active();
    }
    static std::unique_ptr<vt::FolderFault> s_pFault;
};

std::unique_ptr<vt::FolderFault> FailingFlashTest::s_pFault;

TEST_P(FailingFlashTest, TheIspTheStoreAndTheFilesStayTogether)
{
    const FlashCase& c = GetParam();
    c.lay();
    if (FailingFlashTest::s_pFault && !FailingFlashTest::s_pFault->active())
        GTEST_SKIP() << FailingFlashTest::s_pFault->error();
    start();
    manual();
    expectIspHoldsTheStore("at the start");
    std::string strOut = m_strInitOut;
    if (!c.fault())
        GTEST_SKIP() << FailingFlashTest::s_pFault->error();
    if (c.nReset >= 0) {
        strOut += vt::captureStdout([&] { EXPECT_EQ(c.nReset == 1, m_objController.resetParameters()); });
        manual();
        expectIspHoldsTheStore("after the reset");
    }
    EXPECT_EQ(c.nLost, count(readLog(), kLostScheme)) << strOut;

    // A set, then a save: said saved only when the file and the version
    // file hold it; otherwise the file is as it was.
    int nScheme = currentScheme();
    bool bUser = nScheme >= 0 && nScheme < 2;
    std::string strBefore = bUser ? vt::readFile(vt::schemeFile(nScheme)) : "";
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 66, true));
    EXPECT_EQ(66, isp_sim::value(KEY_BRIGHTNESS));
    if (bUser)
        expectIspHoldsTheStore("after the set");
    int nFlush = 0;
    strOut = vt::captureStdout([&] { nFlush = m_objController.flush(); });
    EXPECT_EQ(c.nFlush, nFlush) << strOut;
    if (nFlush == 0) {
        ASSERT_TRUE(bUser);
        EXPECT_EQ(stored(nScheme), vt::readScheme(vt::schemeFile(nScheme)));
        EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));
    } else if (bUser) {
        EXPECT_EQ(strBefore, vt::readFile(vt::schemeFile(nScheme)));
    }

    // The next start finds what flush said.
    stop();
    if (c.heal)
        c.heal();
    start();
    manual();
    expectIspHoldsTheStore("at the next start");
    EXPECT_EQ(c.nLostAgain, count(readLog(), kLostScheme)) << m_strInitOut;
    int nGot = -1;
    EXPECT_TRUE(m_objController.getParameter(KEY_BRIGHTNESS, nGot));
    EXPECT_EQ(static_cast<int>(nFlush == 0 ? 66 : c.nBrightness), nGot);
    if (currentScheme() < 2) {
        EXPECT_EQ(stored(currentScheme()), vt::readScheme(vt::schemeFile(currentScheme())));
    }
}

std::string randomBytes()
{
    std::string strBytes;
    for (int i = 0; i < 192; ++i)
        strBytes += static_cast<char>((i * 151 + 7) % 256);
    return strBytes;
}

void nothing() {}
bool none() { return true; }

const FlashCase kCases[] = {
    {"VersionFileDeletedWhileRunning", nothing, [] { return unlink(vt::kVersionFile) == 0; }, -1, 0, 0,
     nullptr, 0, 66},
    {"FolderWhereTheVersionFileBelongs",
     [] {
         ASSERT_EQ(0, unlink(vt::kVersionFile));
         ASSERT_TRUE(vt::makeDirs(std::string(vt::kVersionFile) + "/x"));
     },
     none, -1, -1, 0, nullptr, 0, 50},
    {"VersionSaveBlockedAtAReset", nothing,
     [] { return vt::makeDirs(std::string(vt::kVersionFile) + ".tmp/x"); }, 0, -1, 0,
     [] { std::filesystem::remove_all(std::string(vt::kVersionFile) + ".tmp"); }, 0, 50},
    {"ReadOnlyFlashAtAReset", nothing, [] { return FailingFlashTest::hold(vt::FolderFault::ReadOnly); }, 0,
     -1, 0, [] { FailingFlashTest::s_pFault.reset(); }, 0, 61},
    {"FullFlashAtAReset", nothing, [] { return FailingFlashTest::hold(vt::FolderFault::Full); }, 0, -1, 1,
     [] { FailingFlashTest::s_pFault->makeRoom(); }, 0, 50},
    {"ForeignBytesInSchemeZero", [] { ASSERT_TRUE(vt::writeFile(vt::schemeFile(0), randomBytes())); }, none,
     -1, -1, 1, nullptr, 1, 50},
    {"FolderInSchemeZerosPlace",
     [] {
         ASSERT_EQ(0, unlink(vt::schemeFile(0).c_str()));
         ASSERT_TRUE(vt::makeDirs(vt::schemeFile(0)));
     },
     none, -1, -1, 1, nullptr, 1, 50},
    {"ReadOnlyFirstStart",
     [] {
         std::filesystem::remove_all(kConfigDir);
         ASSERT_TRUE(vt::makeDirs(kConfigDir));
         FailingFlashTest::hold(vt::FolderFault::ReadOnly);
     },
     none, -1, -1, 1, [] { FailingFlashTest::s_pFault.reset(); }, 0, 50},
    {"FileWhereTheFolderBelongs",
     [] {
         std::filesystem::remove_all(kConfigDir);
         ASSERT_TRUE(vt::writeFile(kConfigDir, "not a folder"));
     },
     none, -1, -1, 1, nullptr, 1, 50},
};

INSTANTIATE_TEST_SUITE_P(Flash, FailingFlashTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FlashCase>& p_stInfo) {
                             return p_stInfo.param.name;
                         });

}  // namespace
