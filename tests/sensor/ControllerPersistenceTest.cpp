// Saving, restoring and reverting schemes, and the return to factory
// settings, observed in the scheme files and the ISP's call log.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

using Sets = std::vector<std::pair<int32_t, uint32_t>>;

template <class Condition> bool eventually(Condition p_fnCondition)
{
    for (int i = 0; i < 200 && !p_fnCondition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return p_fnCondition();
}

class PersistenceTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        start();
        manual();
        isp_sim::clearCallLog();
    }
};

TEST_F(PersistenceTest, FlushSavesTheCurrentSchemeAsItsRecords)
{
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 60, true));
    EXPECT_EQ(0, m_objController.flush());
    std::vector<KeyVal> vecExpected = vt::tinyScheme(1, 0, 0, 24, 0);
    vt::setValue(vecExpected, KEY_BRIGHTNESS, 60);
    EXPECT_EQ(vecExpected, vt::readScheme(vt::schemeFile(0)));
    EXPECT_EQ(vt::tinyScheme(0, 0, 0, 24, 0), vt::readScheme(vt::schemeFile(1))) << "only the current scheme";
}

TEST_F(PersistenceTest, FlushRefusesABadWindowAndSavesNothingForTheDefaultScheme)
{
    std::string strBefore = vt::readFile(vt::schemeFile(0));
    ASSERT_EQ(0, m_objController.setParameters("(8001,18)(8003,8)(34,61)", true));
    EXPECT_EQ(507, m_objController.flush());
    EXPECT_EQ(strBefore, vt::readFile(vt::schemeFile(0)));

    ASSERT_TRUE(m_objController.setParamScheme(2));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 62, true));
    EXPECT_EQ(0, m_objController.flush());
    EXPECT_FALSE(vt::fileExists(vt::schemeFile(2)));
    EXPECT_EQ(strBefore, vt::readFile(vt::schemeFile(0)));
}

TEST_F(PersistenceTest, RestoreSendsTheStoredValueThroughItsHandlerAgain)
{
    vt::RecordingVideo objVideo;
    m_objController.setVideoStreamModule(&objVideo);
    ASSERT_EQ(0, m_objController.setParameter(KEY_BEAWAY, 1, true));
    ASSERT_EQ(0, m_objController.setParameter(KEY_MIRROR, 1, true));
    ASSERT_EQ(0, m_objController.setParameter(KEY_MIRROR, 3, false));
    isp_sim::clearCallLog();
    objVideo.clear();

    EXPECT_EQ(0, m_objController.restore(KEY_MIRROR));
    EXPECT_EQ((Sets{{2384, 2}}), vt::sentSets()) << "mirror 1 turned by the corridor mode";
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2384, 2}}), objVideo.calls());
    EXPECT_EQ(1u, cached(0, KEY_MIRROR));
    m_objController.setVideoStreamModule(nullptr);

    std::string strOut = vt::captureStdout([&] { EXPECT_EQ(-1, m_objController.restore(4242)); });
    EXPECT_EQ(std::vector<std::string>{"-1 != nPos"}, vt::assertConds(strOut));
    EXPECT_NE(std::string::npos, strOut.find("restore key(4242) failed! make sure it is sensor ui key \n"));
}

TEST_F(PersistenceTest, TheLensNudgesLeaveModesThatRestoreAeModeTakesBack)
{
    ASSERT_EQ(0, m_objController.setParameters("(16,1)(1536,2)", true));
    ASSERT_TRUE(m_objController.irisUp());
    ASSERT_TRUE(m_objController.focusFar());
    EXPECT_EQ(3, isp_sim::value(KEY_EXPOSE_MODE));
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.restoreAeMode());
    EXPECT_EQ((Sets{{16, 1}, {1536, 2}}), vt::sentSets());

    isp_sim::clearCallLog();
    isp_sim::failOnce(16, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(m_objController.restoreAeMode());
    EXPECT_EQ((std::vector<int32_t>{16}), vt::sentCommands()) << "the focus mode waits for the exposure mode";
}

TEST_F(PersistenceTest, RevertDropsUnsavedChanges)
{
    ASSERT_EQ(0, m_objController.setParameters("(34,70)(146,44)", true));
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ(50u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(30u, cached(0, KEY_NTD_THR));
    std::vector<int32_t> vecCmds = vt::sentCommands();
    EXPECT_EQ((std::vector<int32_t>{34, 146}), vecCmds);
}

TEST_F(PersistenceTest, RevertGoesOnWhenTheIspRefusesAThresholdPair)
{
    ASSERT_EQ(0, m_objController.setParameters("(145,70)(152,10)", true));
    isp_sim::failAlways(145, IA_CMD_OPT_SET, -1);
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ((std::vector<int32_t>{145, 152}), vt::sentCommands()) << "the time pair after it still reverts";
    EXPECT_EQ(60u, cached(0, KEY_DTN_THR));
    EXPECT_EQ(30u, cached(0, KEY_NTD_M));
}

TEST_F(PersistenceTest, RevertOfTheDefaultSchemeOrOfAnUnreadableFileChangesNothing)
{
    ASSERT_TRUE(m_objController.setParamScheme(2));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 71, true));
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ(Sets{}, vt::sentSets());

    ASSERT_TRUE(m_objController.setParamScheme(1));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 72, true));
    ASSERT_EQ(0, remove(vt::schemeFile(1).c_str()));
    isp_sim::clearCallLog();
    std::string strOut = vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetToLastParameters()); });
    std::vector<std::string> vecConds = vt::assertConds(strOut);
    ASSERT_FALSE(vecConds.empty());
    EXPECT_EQ("file.open(file_name)", vecConds[0]);
    EXPECT_EQ(Sets{}, vt::sentSets()) << "nothing was read, nothing changes";
    EXPECT_EQ(72u, cached(1, KEY_BRIGHTNESS));
}

TEST_F(PersistenceTest, BeforeInitNothingIsSavedOrReverted)
{
    ISensorController objFresh;
    EXPECT_EQ(0, objFresh.flush());
    EXPECT_EQ(-1, objFresh.restore(KEY_BRIGHTNESS));
    EXPECT_TRUE(objFresh.resetToLastParameters());
    EXPECT_FALSE(objFresh.resetParameters());
}

// A factory window of 08:00 to 18:00 and the clock at 20:00.
class ResetTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        std::string strStyle = vt::kTinyStyle;
        strStyle.replace(strStyle.find("id=\"8001\" value=\"0\""), 19, "id=\"8001\" value=\"8\"");
        strStyle.replace(strStyle.find("id=\"8003\" value=\"24\""), 20, "id=\"8003\" value=\"18\"");
        ASSERT_TRUE(vt::writeFile(vt::kStyleFile, strStyle));
        RuntimeControl::setDeviceTimeFixed(vt::clockAt(20, 0));
        start();
    }
};

TEST_F(ResetTest, FactoryResetRewritesEverySchemeAndHandsBackToTheClock)
{
    ASSERT_EQ(2, currentScheme()) << "the factory window does not cover 20:00";
    manual();
    ASSERT_TRUE(m_objController.setParamScheme(1));
    ASSERT_EQ(0, m_objController.setParameters("(8000,1)(8001,19)(8003,24)(34,90)", true));
    ASSERT_EQ(0, m_objController.flush());
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor_extra.cfg", "x"));
    isp_sim::clearCallLog();

    EXPECT_TRUE(m_objController.resetParameters());

    EXPECT_FALSE(vt::fileExists("/mnt/mtd/code/config_file/sensor_extra.cfg"));
    EXPECT_EQ(vt::tinyScheme(1, 8, 0, 18, 0), vt::readScheme(vt::schemeFile(0)));
    EXPECT_EQ(vt::tinyScheme(0, 8, 0, 18, 0), vt::readScheme(vt::schemeFile(1)));
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));
    Sets vecSent = vt::sentSets();
    ASSERT_FALSE(vecSent.empty());
    EXPECT_EQ((std::pair<int32_t, uint32_t>(34, 50)), vecSent.front()) << "the factory values first";
    int nMode = -1;
    EXPECT_TRUE(m_objController.getParamMode(nMode));
    EXPECT_EQ(1, nMode);
    EXPECT_TRUE(m_objController.getSensorStatus());
    // Scheme 0 right after the reset, then the clock's choice.
    EXPECT_TRUE(eventually([&] { return currentScheme() == 2; }));
}

TEST_F(ResetTest, AtAHighDebugLevelTheResetRereadsTheModuleConfigurationFile)
{
    ASSERT_TRUE(vt::writeFile("/hd1/moduleConfig/moduleConfig.xml",
                              "<moduleConfig><hardware model=\"IPC-T\" code=\"HW1\"><module id=\"21\">"
                              "<detail>max_scheme=3)</detail></module></hardware></moduleConfig>"));
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetParameters()); });
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "1\n0\n"));
    EXPECT_EQ(21, m_objController.getSensorType());
    EXPECT_TRUE(vt::fileExists(vt::schemeFile(2)));
    EXPECT_EQ(3u, g_stSysConf.nSchemeSum);

    // A file without this hardware: the kept configuration.
    ASSERT_TRUE(vt::writeFile("/hd1/moduleConfig/moduleConfig.xml", "<moduleConfig/>"));
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    std::string strOut = vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetParameters()); });
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "1\n0\n"));
    EXPECT_EQ(std::vector<std::string>{"!lstConfigure.empty()"}, vt::assertConds(strOut));
    EXPECT_EQ(21, m_objController.getSensorType());
    EXPECT_EQ(3u, g_stSysConf.nSchemeSum);
}

}  // namespace
