// The host's text interface: one parameter at a time, value lists, key
// lists and the whole current scheme as text.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

using vt::Sets;

// Drives the controller's text interface against a running controller and checks both sides of
// each call: the text or code returned, and the SETs in the simulator's call log or the values in
// the scheme cache. The fixture runs init and then empties the log, so a test sees just what its
// own calls sent. Key lists go in as "(34,16)" and come back as "(34,50)(16,0)"; value lists go in
// as pairs and are sent in order. A last test works without the fixture, on a controller that
// never ran init.
class TextTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        start();
        isp_sim::clearCallLog();
    }
};

TEST_F(TextTest, KeyListsGiveTheStoredValuesAndTheIspsForOtherKeys)
{
    std::string strOut = "old";
    EXPECT_TRUE(m_objController.getParameters("(34,16)", strOut));
    EXPECT_EQ("(34,50)(16,0)", strOut);
    EXPECT_EQ(Sets{}, vt::sentSets());

    isp_sim::setValue(1, 77);
    EXPECT_TRUE(m_objController.getParameters("(1)", strOut));
    EXPECT_EQ("(1,77)", strOut) << "a key the schemes do not hold is read from the ISP";

    // A key that cannot be read is left out and the call still succeeds. The old "(1,77)" is
    // replaced by an empty text, so true alone does not mean that each key was answered.
    isp_sim::failAlways(1, IA_CMD_OPT_GET, -1);
    std::string strPrinted =
        vt::captureStdout([&] { EXPECT_TRUE(m_objController.getParameters("(1)", strOut)); });
    EXPECT_EQ("", strOut);
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)"},
              vt::assertConds(strPrinted));
    EXPECT_NE(std::string::npos, strPrinted.find("get key(1) val from 2a err\033[0m"));
}

TEST_F(TextTest, AKeyThatIsARecordCommandIsReadIntoRoomForTheRecord)
{
    // The dynamic command list and the version text answer a get with more
    // than one value; the answer is their first word.
    std::string strOut;
    EXPECT_TRUE(m_objController.getParameters("(4112,2496)", strOut));
    // The first four bytes 54 49 4E 59 hex, read as a little-endian word, are 0x594E4954, which is
    // 1498302804.
    EXPECT_EQ("(4112,0)(2496,1498302804)", strOut) << "no dynamic commands; \"TINY\" of the version text";
}

TEST_F(TextTest, MalformedKeyListsAreRefusedWithTheirConsoleLine)
{
    // In turn: no parentheses, text after the list, a second closing parenthesis, an empty list
    // and an empty text. A refusal leaves the output alone, unlike a failed read, which empties
    // it.
    for (const char* szIds : {"34,16", "(34,16)x", "(34))", "()", ""}) {
        std::string strOut = "kept";
        bool bResult = true;
        std::string strPrinted =
            vt::captureStdout([&] { bResult = m_objController.getParameters(szIds, strOut); });
        EXPECT_FALSE(bResult) << szIds;
        EXPECT_EQ("kept", strOut);
        EXPECT_EQ(std::string("ISensorController.cpp630 getParameters fail p_strIds = ") + szIds + " \n",
                  strPrinted);
    }
}

TEST_F(TextTest, ValueListsApplyInTextOrder)
{
    EXPECT_EQ(0, m_objController.setParameters("(34,60)(16,1)", true));
    EXPECT_EQ((Sets{{34, 60}, {16, 1}}), vt::sentSets());
    EXPECT_EQ(60u, cached(0, KEY_BRIGHTNESS));

    isp_sim::clearCallLog();
    // Unlike key lists, value lists without a usable item are no error: the result is 0 and
    // nothing is sent.
    EXPECT_EQ(0, m_objController.setParameters("", true));
    EXPECT_EQ(0, m_objController.setParameters("(34 ,61)", true)) << "no complete item";
    EXPECT_EQ(0, m_objController.setParameters("(5,x)", true));
    EXPECT_EQ(Sets{}, vt::sentSets());

    // A space after the comma is accepted, while the one before the comma in "(34 ,61)" spoiled
    // the item.
    EXPECT_EQ(0, m_objController.setParameters("(34, 62) (2337,63)(34,64)", false));
    EXPECT_EQ((Sets{{34, 62}, {2337, 63}, {34, 64}}), vt::sentSets()) << "a repeated key is applied again";
    EXPECT_EQ(60u, cached(0, KEY_BRIGHTNESS)) << "not stored without cache mode";
}

TEST_F(TextTest, AValueListLongerThanASchemeIsRefusedWhole)
{
    std::string strList;
    // The limit counts items, not different keys: all 25 name key 34. The cached 50 below shows
    // that not even the first item was applied.
    for (int i = 0; i < 25; ++i)  // the small style has 24 keys
        strList += "(34," + std::to_string(i) + ")";
    int nResult = 0;
    std::string strPrinted =
        vt::captureStdout([&] { nResult = m_objController.setParameters(strList, true); });
    EXPECT_EQ(-1, nResult);
    EXPECT_EQ(1u, vt::assertConds(strPrinted).size()) << strPrinted;
    EXPECT_EQ(Sets{}, vt::sentSets());
    EXPECT_EQ(50u, cached(0, KEY_BRIGHTNESS));
}

TEST_F(TextTest, OneParameterAtATime)
{
    // The cache holds unsigned words, so -1 is stored as 4294967295 and turns back into -1 on both
    // ways out.
    EXPECT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, -1, true));
    int nVal = 0;
    EXPECT_TRUE(m_objController.getParameter(KEY_BRIGHTNESS, nVal));
    EXPECT_EQ(-1, nVal);
    EXPECT_EQ(4294967295u, cached(0, KEY_BRIGHTNESS));
    std::string strOut;
    EXPECT_TRUE(m_objController.getParameters("(34)", strOut));
    EXPECT_EQ("(34,-1)", strOut);

    isp_sim::failOnce(2337, IA_CMD_OPT_SET, -5);
    // The result is the negated key, not the -5 of the ISP.
    EXPECT_EQ(-2337, m_objController.setParameter(KEY_SATURATION, 9, true));

    ASSERT_EQ(0, m_objController.setParameter(KEY_BEAWAY, 1, true));
    ASSERT_EQ(0, m_objController.setParameter(KEY_MIRROR, 1, true));
    EXPECT_TRUE(m_objController.getMirrorValue(nVal));
    EXPECT_EQ(1, nVal) << "the stored mirror, not the one combined with the corridor mode";
    EXPECT_EQ(2, isp_sim::value(KEY_MIRROR));
}

TEST_F(TextTest, TheWholeSchemeIsAppendedAfterTheIspCorrectedIt)
{
    // The profile is swapped while the controller is down, so that the new init already meets the
    // dynamic command 2368.
    stop();
    ASSERT_TRUE(isp_sim::loadProfileText("version TINY-2\ndynamic 2368 0 0 1\n"));
    start();
    manual();
    // A value the sensor no longer allows, as an older scheme file may hold.
    ASSERT_LE(0, m_objController.setKeyValToCache(0, KEY_WDR_MODE, 5, false));

    std::string strOut = "before:";
    EXPECT_TRUE(m_objController.getAllParameters(strOut));
    // The text is appended to "before:", where getParameters would replace it. Key 8000 reads 1
    // although the style gives 0; the other 23 values are the style's, with the 5 stored above
    // back at 0.
    EXPECT_EQ(
        "before:(8000,1)(8001,0)(8002,0)(8003,24)(8004,0)(34,50)(2337,50)(2353,50)(2321,50)(2384,0)(2385,0)"
        "(2368,0)(2416,0)(2436,0)(16,0)(1536,0)(17,0)(1539,0)(145,60)(146,30)(149,18)(150,0)(151,6)(152,30)",
        strOut);
    EXPECT_EQ(0u, cached(0, KEY_WDR_MODE)) << "the corrected value stays stored";
}

// A plain TEST, because the fixture would run init. Outputs must keep their old content on
// failure.
TEST(TextBeforeInit, EveryOperationFailsCleanly)
{
    ISensorController objController;
    int nVal = 5;
    std::string strOut = "kept";
    EXPECT_FALSE(objController.getParameter(KEY_BRIGHTNESS, nVal));
    EXPECT_FALSE(objController.getMirrorValue(nVal));
    EXPECT_EQ(5, nVal);
    EXPECT_EQ(-1, objController.setParameter(KEY_BRIGHTNESS, 1, true));
    EXPECT_EQ(-1, objController.setParameters("(34,1)", true));
    EXPECT_FALSE(objController.getParameters("(34)", strOut));
    EXPECT_FALSE(objController.getAllParameters(strOut));
    EXPECT_EQ("kept", strOut);
}

}  // namespace
