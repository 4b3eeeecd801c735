// The ISP and the value store agree: a key the ISP refuses during a switch
// or in init's first pass is reported, the keys after it are still
// applied, and the refused key goes out again at the next application; a
// key that always fails holds back no other key; a value set while the
// factory-default scheme is current is not taken for the ISP's at the next
// switch.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ControllerThreadSupport.h"

namespace {

using vt::Sets;

const char* const kSwitchCond =
    "SNS_SUCCESS == setParameters(m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum, true)";

// Scheme 0 (the morning) holds the factory values, scheme 1 (the
// afternoon) others for the four plain keys; the clock is in the morning.
class IspAgreementTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        vt::layMorningAndAfternoon(
            {{KEY_BRIGHTNESS, 20}, {KEY_SATURATION, 21}, {KEY_CONTRAST, 22}, {KEY_SHARPNESS, 23}});
    }

    // What the ISP holds for the four plain keys.
    std::vector<int32_t> ispPlainKeys()
    {
        return {isp_sim::value(KEY_BRIGHTNESS), isp_sim::value(KEY_SATURATION), isp_sim::value(KEY_CONTRAST),
                isp_sim::value(KEY_SHARPNESS)};
    }

    // The SETs of one command the ISP was asked for, with their results.
    std::vector<int32_t> resultsOf(int32_t p_nCmd)
    {
        std::vector<int32_t> vecResults;
        for (const isp_sim::Call& call : isp_sim::callLog())
            if (call.cmd == p_nCmd && call.option == IA_CMD_OPT_SET)
                vecResults.push_back(call.result);
        return vecResults;
    }
};

TEST_F(IspAgreementTest, ARefusedKeyInASwitchHoldsBackNoOtherAndGoesOutAgain)
{
    startManual();
    isp_sim::failOnce(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -1);
    std::string strOut = vt::captureStdout([&] { EXPECT_TRUE(m_objController.setParamScheme(1)); });
    EXPECT_EQ(std::vector<std::string>{kSwitchCond}, vt::assertConds(strOut));
    EXPECT_EQ(1, currentScheme());
    EXPECT_EQ((std::vector<int32_t>{50, 21, 22, 23}), ispPlainKeys())
        << "every key after the refused one applied";

    isp_sim::clearCallLog();
    EXPECT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 20, true))
        << "the value the scheme already holds";
    EXPECT_EQ((Sets{{KEY_BRIGHTNESS, 20}}), vt::sentSets()) << "is sent again, not skipped as newest";
    EXPECT_EQ((std::vector<int32_t>{20, 21, 22, 23}), ispPlainKeys());
}

TEST_F(IspAgreementTest, ARefusedKeyInInitsPassGoesOutAtTheNextSwitch)
{
    isp_sim::failOnce(KEY_SATURATION, IA_CMD_OPT_SET, -4);
    start();
    EXPECT_EQ(std::vector<std::string>{kSwitchCond}, vt::assertConds(m_strInitOut));
    EXPECT_EQ((std::vector<int32_t>{50, 0, 50, 50}), ispPlainKeys())
        << "the profile's 0 stays; the rest applied";

    manual();
    isp_sim::clearCallLog();
    ASSERT_TRUE(m_objController.setParamScheme(2));
    EXPECT_EQ((Sets{{KEY_SATURATION, 50}}), vt::sentSets())
        << "the default scheme holds the same values: only the refused key goes out";
    EXPECT_EQ((std::vector<int32_t>{50, 50, 50, 50}), ispPlainKeys());
}

TEST_F(IspAgreementTest, AKeyThatAlwaysFailsIsTriedAtEverySwitchAndReported)
{
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "4\n0\n"));  // warnings shown
    startManual();
    isp_sim::failAlways(KEY_SATURATION, IA_CMD_OPT_SET, -1);
    std::string strOut = vt::captureStdout([&] {
        ASSERT_TRUE(m_objController.setParamScheme(1));
        EXPECT_EQ((std::vector<int32_t>{20, 50, 22, 23}), ispPlainKeys());
        ASSERT_TRUE(m_objController.setParamScheme(0));
        EXPECT_EQ((std::vector<int32_t>{50, 50, 50, 50}), ispPlainKeys());
        ASSERT_TRUE(m_objController.setParamScheme(1));
        EXPECT_EQ((std::vector<int32_t>{20, 50, 22, 23}), ispPlainKeys());
    });
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1}), resultsOf(KEY_SATURATION)) << "tried once per switch";
    EXPECT_EQ((std::vector<std::string>{kSwitchCond, kSwitchCond, kSwitchCond}), vt::assertConds(strOut));
    for (const char* szLine :
         {"switch_to(1): key(2337) value(21) refused(-1), sent again at the next apply\n",
          "switch_to(0): key(2337) value(50) refused(-1), sent again at the next apply\n"})
        EXPECT_NE(std::string::npos, strOut.find(szLine)) << szLine << strOut;
}

TEST_F(IspAgreementTest, AValueSetUnderTheDefaultSchemeIsNotTakenForTheIspsAtTheNextSwitch)
{
    startManual();
    ASSERT_TRUE(m_objController.setParamScheme(2));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 77, true));
    EXPECT_EQ(77, isp_sim::value(KEY_BRIGHTNESS));
    EXPECT_EQ(50u, cached(2, KEY_BRIGHTNESS)) << "the default scheme keeps its factory value";

    isp_sim::clearCallLog();
    ASSERT_TRUE(m_objController.setParamScheme(0));
    EXPECT_EQ((Sets{{KEY_BRIGHTNESS, 50}}), vt::sentSets());
    EXPECT_EQ(50, isp_sim::value(KEY_BRIGHTNESS)) << "the ISP holds the scheme in force";
}

TEST_F(IspAgreementTest, AHostSetStillStopsAtItsFirstRefusalAndTheRefusedKeyGoesOutAgain)
{
    startManual();
    isp_sim::failOnce(KEY_SATURATION, IA_CMD_OPT_SET, -5);
    EXPECT_EQ(-2337, m_objController.setParameters("(34,60)(2337,61)(2353,62)", true));
    EXPECT_EQ((std::vector<int32_t>{60, 50, 50, 50}), ispPlainKeys()) << "nothing after the refused key";
    EXPECT_EQ(50u, cached(0, KEY_SATURATION));

    isp_sim::clearCallLog();
    EXPECT_EQ(0, m_objController.setParameters("(34,60)(2337,50)", true));
    EXPECT_EQ((Sets{{KEY_SATURATION, 50}}), vt::sentSets())
        << "the ISP's state after a refusal is not known: the stored value goes out again";
}

}  // namespace
