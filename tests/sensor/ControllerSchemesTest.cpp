// Schemes: selection by the device clock, the window check before saving,
// the two setters and the sensor thread following the clock in automatic
// mode and leaving a chosen scheme alone in manual mode.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

using vt::eventually;

// nSchemeSum 2: scheme 0 enabled 08:00-18:00, scheme 1 enabled 17:00-24:00.
class SchemesTest : public vt::ControllerTest {
protected:
    // The two windows overlap from 17:00 to 18:00, so that the order of choice can be tested.
    // Brightness 20 marks scheme 1 in the ISP against 50 for scheme 0 and the default. Files and
    // version have to be there before the start, which reads them.
    void SetUp() override
    {
        ControllerTest::SetUp();
        std::vector<KeyVal> vecEvening = vt::tinyScheme(1, 17, 0, 24, 0);
        vt::setValue(vecEvening, KEY_BRIGHTNESS, 20);
        vt::writeScheme(vt::schemeFile(0), vt::tinyScheme(1, 8, 0, 18, 0));
        vt::writeScheme(vt::schemeFile(1), vecEvening);
        vt::writeVersion(8);
        start();
    }

    void setWindow(u32 p_nScheme, std::vector<u32> p_vecWindow)
    {
        for (u32 i = 0; i < 5; ++i)
            ASSERT_LE(
                0, m_objController.setKeyValToCache(p_nScheme, KEY_SCHEME_ENABLE + i, p_vecWindow[i], false));
    }

    // Asks for the choice without switching to it. The clock stays at the given time afterwards,
    // so callers go to manual mode first to keep the thread from acting on it.
    int judged(int p_nHour, int p_nMinute)
    {
        RuntimeControl::setDeviceTimeFixed(vt::clockAt(p_nHour, p_nMinute));
        int nScheme = -1;
        EXPECT_EQ(SNS_SUCCESS, m_objController.judgeCurScheme(nScheme));
        return nScheme;
    }
};

TEST_F(SchemesTest, TheClockSelectsTheFirstEnabledWindowThatHoldsIt)
{
    manual();
    // At 17:30 both windows match and the lower index wins. The start belongs to the window and
    // the end does not: 8:00 gives scheme 0, while 18:00 has left it and gives scheme 1.
    const struct {
        int nHour, nMinute, nScheme;
    } cases[] = {{17, 30, 0}, {18, 0, 1}, {23, 59, 1}, {0, 0, 2}, {7, 59, 2}, {8, 0, 0}, {12, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.nScheme, judged(c.nHour, c.nMinute)) << c.nHour << ":" << c.nMinute;

    setWindow(0, {0, 8, 0, 18, 0});
    EXPECT_EQ(2, judged(12, 0)) << "a disabled scheme is never chosen";
    // Scheme 0 is still disabled here. 23:00 is past the start but not before the end at 6:00, and
    // 3:00 is before the end but not past the start, so neither time fits.
    setWindow(1, {1, 22, 0, 6, 0});
    EXPECT_EQ(2, judged(23, 0)) << "a window across midnight never matches";
    EXPECT_EQ(2, judged(3, 0));
    // 42949673 x 100 is 4 in 32 bits: no 00:04 start, no end before it.
    setWindow(0, {1, 42949673, 0, 24, 0});
    EXPECT_EQ(2, judged(0, 5)) << "a start beyond the day never comes";
    // Cut to 32 bits this end would be 4, and 00:05 would already lie behind it. Scheme 0 is
    // expected, so the comparison must use the full product.
    setWindow(0, {1, 0, 0, 42949673, 0});
    EXPECT_EQ(0, judged(0, 5)) << "an end beyond the day is not reached before midnight";
}

// The host takes flush's refusals by their numbers.
static_assert(SNS_WINDOW_START_LATE == 505 && SNS_WINDOW_END_LATE == 506 && SNS_WINDOW_INVERTED == 507,
              "the window codes are the host's");

TEST_F(SchemesTest, AWindowIsCheckedBeforeItIsSaved)
{
    manual();
    ASSERT_TRUE(m_objController.setParamScheme(0));
    const struct {
        std::vector<u32> window;
        int nResult;
    } cases[] = {
        {{1, 8, 0, 18, 0}, 0},
        {{1, 23, 0, 24, 0}, 0},
        {{0, 0, 0, 24, 0}, 0},
        {{1, 22, 0, 6, 0}, SNS_WINDOW_INVERTED},
        {{1, 8, 0, 8, 0}, SNS_WINDOW_INVERTED},
        {{1, 23, 0, 24, 1}, SNS_WINDOW_END_LATE},
        {{1, 24, 1, 24, 30}, SNS_WINDOW_START_LATE},
        {{0, 25, 0, 6, 0}, SNS_WINDOW_START_LATE},
        {{1, 7, 75, 8, 0}, 0},
        // hour x 100 beyond 32 bits
        {{1, 42949673, 0, 24, 0}, SNS_WINDOW_START_LATE},
        {{1, 0, 0, 42949673, 0}, SNS_WINDOW_END_LATE},
    };
    for (const auto& c : cases) {
        setWindow(0, c.window);
        EXPECT_EQ(c.nResult, m_objController.paramCheck())
            << c.window[1] << ":" << c.window[2] << "-" << c.window[3] << ":" << c.window[4];
    }
}

TEST_F(SchemesTest, TheSchemeSetterRefusesIndicesOutsideTheTable)
{
    manual();
    for (int nScheme : {-1, 3}) {
        bool bResult = true;
        std::string strOut = vt::captureStdout([&] { bResult = m_objController.setParamScheme(nScheme); });
        EXPECT_FALSE(bResult) << nScheme;
        EXPECT_EQ(std::vector<std::string>{"p_nScheme >= 0 && (u32)p_nScheme <= g_stSysConf.nSchemeSum"},
                  vt::assertConds(strOut));
        EXPECT_NE(std::string::npos, strOut.find("p_nScheme(" + std::to_string(nScheme) + ")\n"));
        EXPECT_EQ(0, currentScheme());
    }
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.setParamScheme(2)) << "the default scheme is a valid index";
    EXPECT_EQ(2, currentScheme());
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{}), vt::sentSets())
        << "the factory values equal scheme 0's";
}

TEST_F(SchemesTest, AnInvalidModeIsReportedAndStoredAsAutomatic)
{
    std::string strOut = vt::captureStdout([&] { EXPECT_TRUE(m_objController.setParamMode(5)); });
    EXPECT_EQ(std::vector<std::string>{"0 == p_nMode || 1 == p_nMode"}, vt::assertConds(strOut));
    int nMode = 0;
    EXPECT_TRUE(m_objController.getParamMode(nMode));
    // The 5 is kept as given, although it was reported and the setter returned true.
    EXPECT_EQ(5, nMode);
    ASSERT_TRUE(m_objController.setParamScheme(1));
    EXPECT_TRUE(eventually([&] { return currentScheme() == 0; })) << "any nonzero mode is automatic";
}

TEST_F(SchemesTest, AutomaticModeUndoesAChoiceTheClockDoesNotMake)
{
    ASSERT_EQ(0, currentScheme());
    ASSERT_TRUE(m_objController.setParamScheme(1));
    // The setter itself obeys; the thread puts the clock's scheme back on a later pass, hence the
    // wait.
    EXPECT_TRUE(eventually([&] { return currentScheme() == 0; }));
    EXPECT_EQ(50u, isp_sim::value(KEY_BRIGHTNESS)) << "scheme 0's values again";
}

TEST_F(SchemesTest, ManualModeKeepsTheChosenScheme)
{
    manual();
    ASSERT_TRUE(m_objController.setParamScheme(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // about twenty passes
    EXPECT_EQ(1, currentScheme());
    EXPECT_EQ(20u, isp_sim::value(KEY_BRIGHTNESS));
}

TEST_F(SchemesTest, TheThreadFollowsTheClockAndChangedWindows)
{
    RuntimeControl::setDeviceTimeFixed(vt::clockAt(19, 0));
    // At 19:00 only scheme 1's window matches, and at 3:00 none does, which leads to the default
    // scheme 2.
    EXPECT_TRUE(eventually([&] { return currentScheme() == 1; }));
    EXPECT_EQ(20u, isp_sim::value(KEY_BRIGHTNESS));
    RuntimeControl::setDeviceTimeFixed(vt::clockAt(3, 0));
    EXPECT_TRUE(eventually([&] { return currentScheme() == 2; }));
    EXPECT_EQ(50u, isp_sim::value(KEY_BRIGHTNESS));
}

TEST(SchemesBeforeInit, ThereIsNoCurrentSchemeAndNoWindow)
{
    ISensorController objController;
    int nScheme = 0;
    EXPECT_TRUE(objController.getParamScheme(nScheme));
    EXPECT_EQ(-1, nScheme);
    std::string strOut =
        vt::captureStdout([&] { EXPECT_EQ(SNS_WINDOW_INVERTED, objController.paramCheck()); });
    EXPECT_EQ(1u, vt::assertConds(strOut).size());
    EXPECT_EQ(SNS_SUCCESS, objController.judgeCurScheme(nScheme));
    EXPECT_EQ(static_cast<int>(g_stSysConf.nSchemeSum), nScheme) << "the default scheme";
}

TEST_F(SchemesTest, ABrokenStyleGivesSchemesWithoutAWindow)
{
    stop();
    vt::clearDevice();
    vt::layDevice("<S><T><P id=\"34\" value=\"50\"/><P id=\"2337\" value=\"50\"/></T></S>");
    start();
    EXPECT_EQ(2, currentScheme()) << "no window selects the default scheme";
    ASSERT_TRUE(m_objController.setParamMode(0));
    ASSERT_TRUE(m_objController.setParamScheme(0));
    std::string strOut =
        vt::captureStdout([&] { EXPECT_EQ(SNS_WINDOW_INVERTED, m_objController.paramCheck()); });
    EXPECT_EQ(1u, vt::assertConds(strOut).size());
}

}  // namespace
