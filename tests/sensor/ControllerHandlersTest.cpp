// The special key handlers: what the video module and the ISP receive, in
// which order, for the mirror and corridor mode pair, the day/night records,
// and the handlers that tell the video module before or after the ISP
// (called alone; in an application the module hears what the ISP took,
// once it took it).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;
using vt::Sets;

// A video module that also notes how many ISP calls came before each
// notification, so the order of the two sides shows.
class OrderedVideo : public VideoStreamModule {
public:
    // Takes the size of the ISP log at the moment of the call: 0 means the module was told first,
    // 1 that one ISP call had already gone out. Returning m_nResult lets a test play a module that
    // refuses.
    int notifySensorParam(int p_nKey, int p_nValue) override
    {
        m_vecCalls.emplace_back(p_nKey, p_nValue);
        m_vecIspCallsBefore.push_back(isp_sim::callLog().size());
        return m_nResult;
    }
    // Grows in step with m_vecIspCallsBefore: entry i of both belongs to the same notification, so
    // the two must be cleared together.
    Calls m_vecCalls;
    std::vector<size_t> m_vecIspCallsBefore;
    // A test sets it non-zero to make the module refuse. restart() leaves it alone, so a refusal
    // lasts until the test sets it back to 0.
    int m_nResult = 0;
};

class HandlersTest : public vt::ControllerTest {
protected:
    // The module has to be attached before start(), because init already notifies it. The closing
    // restart() drops that start-up traffic, so each test begins with empty logs.
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_objController.setVideoStreamModule(&m_objVideo);
        start();
        manual();
        restart();
    }

    // Clears the records only. Stored values, the ISP's values and m_nResult carry over, so the
    // steps within a test build on each other.
    void restart()
    {
        isp_sim::clearCallLog();
        m_objVideo.m_vecCalls.clear();
        m_objVideo.m_vecIspCallsBefore.clear();
    }

    // Sends a single record through the array call. A refusal comes back as the negated key, such
    // as -145 for KEY_DTN_THR, and not as the ISP's own error code.
    int apply(u32 p_nKey, u32 p_nValue, bool p_bCache = true)
    {
        KeyVal kv{p_nKey, p_nValue};
        return m_objController.setParameters(&kv, 1, p_bCache);
    }

    OrderedVideo m_objVideo;
};

// The two stored values are set first; video and isp are the exact traffic expected from the one
// set of nKey that follows.
struct MirrorCase {
    const char* name;
    u32 nStoredMirror;
    u32 nStoredBeaway;
    u32 nKey;
    u32 nValue;
    Calls video;
    Sets isp;
};

class MirrorBeawayTest : public HandlersTest, public testing::WithParamInterface<MirrorCase> {};

TEST_P(MirrorBeawayTest, CorridorModeSwapsTheTwoMirrorsOnTheWayOut)
{
    const MirrorCase& c = GetParam();
    ASSERT_EQ(0, apply(KEY_BEAWAY, c.nStoredBeaway));
    ASSERT_EQ(0, apply(KEY_MIRROR, c.nStoredMirror));
    // Setting up the stored pair causes traffic of its own, which must not count towards the case.
    restart();

    EXPECT_EQ(0, apply(c.nKey, c.nValue));
    EXPECT_EQ(c.video, m_objVideo.m_vecCalls);
    EXPECT_EQ(c.isp, vt::sentSets());
    // The swap touches only what goes out. In MirrorOneTurned the ISP receives 2 while the store
    // keeps 1; storing the swapped value would turn it a second time at the next application.
    EXPECT_EQ(c.nKey == KEY_MIRROR ? c.nValue : c.nStoredMirror, cached(0, KEY_MIRROR)) << "stored as set";
}

// With corridor mode on, 1 and 2 change places and 3 stays 3. A change of the mode itself also
// alters what a stored mirror means, so the module hears the mirror again first: stored 2 with the
// mode going to 1 gives 2384=1, then 2385=1, while the ISP gets only 2385. Each case sets a value
// that differs from the stored one, so there is something to send.
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorBeawayTest,
    testing::Values(
        MirrorCase{"MirrorOneTurned", 0, 1, KEY_MIRROR, 1, {{2384, 2}}, {{2384, 2}}},
        MirrorCase{"MirrorTwoTurned", 0, 1, KEY_MIRROR, 2, {{2384, 1}}, {{2384, 1}}},
        MirrorCase{"MirrorOneStraight", 0, 0, KEY_MIRROR, 1, {{2384, 1}}, {{2384, 1}}},
        MirrorCase{"MirrorThreeTurned", 0, 1, KEY_MIRROR, 3, {{2384, 3}}, {{2384, 3}}},
        MirrorCase{"BeawayOnOverMirrorTwo", 2, 0, KEY_BEAWAY, 1, {{2384, 1}, {2385, 1}}, {{2385, 1}}},
        MirrorCase{"BeawayOffOverMirrorOne", 1, 1, KEY_BEAWAY, 0, {{2384, 1}, {2385, 0}}, {{2385, 0}}}),
    [](const testing::TestParamInfo<MirrorCase>& p_stInfo) { return p_stInfo.param.name; });

TEST_F(HandlersTest, DayNightThresholdsTravelAsOneRecordWithTheStoredPartner)
{
    // The factory value is 30, so the store is moved to 40 first; otherwise the 30 below would be
    // a value the scheme already holds.
    ASSERT_EQ(0, apply(KEY_NTD_THR, 40));
    ASSERT_EQ(60u, cached(0, KEY_DTN_THR));
    restart();
    EXPECT_EQ(0, apply(KEY_NTD_THR, 30));
    std::vector<isp_sim::Call> vecLog = isp_sim::callLog();
    ASSERT_EQ(1u, vecLog.size());
    EXPECT_EQ(146, vecLog[0].cmd);
    // Pins the byte layout: two little-endian 32-bit words, the KEY_DTN_THR value first and the
    // KEY_NTD_THR value second, whichever of the two keys was set.
    EXPECT_EQ((std::vector<uint8_t>{60, 0, 0, 0, 30, 0, 0, 0}), vecLog[0].in);

    restart();
    // Even a set that is not to be cached takes its partner from the store: the 30 in the second
    // word is the value stored by the previous step.
    EXPECT_EQ(0, apply(KEY_DTN_THR, 55, false));
    vecLog = isp_sim::callLog();
    ASSERT_EQ(1u, vecLog.size());
    EXPECT_EQ(145, vecLog[0].cmd);
    EXPECT_EQ(55u, vecLog[0].inWord(0));
    EXPECT_EQ(30u, vecLog[0].inWord(1));
}

TEST_F(HandlersTest, DayNightTimesTravelAsOneRecordWithTheStoredPartners)
{
    KeyVal stTimes[] = {{KEY_DTN_H, 18}, {KEY_DTN_M, 0}, {KEY_NTD_H, 6}, {KEY_NTD_M, 30}};
    ASSERT_EQ(0, m_objController.setParameters(stTimes, 4, true));
    restart();
    // Only one of the four values changes. The record goes out under the command of the key that
    // was set, 150, with the other three filled in from the store: 18, 15, 6, 30.
    EXPECT_EQ(0, apply(KEY_DTN_M, 15));
    std::vector<isp_sim::Call> vecLog = isp_sim::callLog();
    ASSERT_EQ(1u, vecLog.size());
    EXPECT_EQ(150, vecLog[0].cmd);
    EXPECT_EQ(16u, vecLog[0].in.size());
    EXPECT_EQ((std::vector<uint32_t>{18, 15, 6, 30}),
              (std::vector<uint32_t>{vecLog[0].inWord(0), vecLog[0].inWord(1), vecLog[0].inWord(2),
                                     vecLog[0].inWord(3)}));
}

TEST_F(HandlersTest, ThresholdRefusalStopsTheArray)
{
    // The refusal must leave the stored 60 in place, or later records for the partner key would
    // carry a threshold the ISP never took.
    isp_sim::failOnce(145, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(-145, apply(KEY_DTN_THR, 70));
    EXPECT_EQ(60u, cached(0, KEY_DTN_THR));
}

TEST_F(HandlersTest, WideDynamicRangeAndImageOffsetTellTheVideoModuleAfterTheIsp)
{
    for (u32 nKey : {u32(KEY_WDR_MODE), u32(KEY_CAP_OFF_ADJ_H_CUR)}) {
        restart();
        EXPECT_EQ(0, apply(nKey, 1));
        EXPECT_EQ((Calls{{int(nKey), 1}}), m_objVideo.m_vecCalls);
        // One ISP call logged before the notification proves the order; a module told first would
        // show 0.
        EXPECT_EQ((std::vector<size_t>{1}), m_objVideo.m_vecIspCallsBefore) << "ISP first, key " << nKey;
    }
    restart();
    // Both keys stand at 1 after the loop. The ISP takes the 0, the module refuses it, and the
    // handler then sets the ISP back to 1 and tells the module 1.
    m_objVideo.m_nResult = -7;
    std::string strOut;
    int nResult = 0;
    strOut = vt::captureStdout([&] { nResult = apply(KEY_WDR_MODE, 0); });
    EXPECT_EQ(-2368, nResult) << "the video module's refusal is the handler's result";
    EXPECT_EQ((Calls{{2368, 0}, {2368, 1}}), m_objVideo.m_vecCalls) << "then it hears the value back";
    EXPECT_EQ(1, isp_sim::value(KEY_WDR_MODE)) << "the refused value is undone";
    EXPECT_EQ(1u, cached(0, KEY_WDR_MODE));
    // m_nResult is still -7 while the old value is handed back, so that second notification is
    // refused too, and it alone leaves a report.
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)"},
              vt::assertConds(strOut))
        << "only the refusal of the value back is reported: the first one is the result";

    // The ISP refuses: the module is not asked, and the refusal is the
    // result, so nothing stores the value the ISP does not hold.
    m_objVideo.m_nResult = 0;
    for (u32 nKey : {u32(KEY_WDR_MODE), u32(KEY_CAP_OFF_ADJ_H_CUR)}) {
        restart();
        isp_sim::failOnce(static_cast<int32_t>(nKey), IA_CMD_OPT_SET, -4);
        strOut = vt::captureStdout([&] { nResult = apply(nKey, 2); });
        EXPECT_EQ(-static_cast<int>(nKey), nResult) << "key " << nKey;
        EXPECT_EQ(Calls{}, m_objVideo.m_vecCalls) << "the module hears only what the ISP took, key " << nKey;
        EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)"},
                  vt::assertConds(strOut));
        EXPECT_EQ(1u, cached(0, nKey)) << "the value the ISP holds stays stored, key " << nKey;
        EXPECT_EQ(1, isp_sim::value(static_cast<int32_t>(nKey)));

        restart();
        isp_sim::failOnce(static_cast<int32_t>(nKey), IA_CMD_OPT_SET, -1);
        // Called directly, the handler returns the ISP's raw -1; the negated key seen above is
        // added by setParameters. The value 4 must reach neither the module nor the store.
        int nValue = 4;
        if (nKey == KEY_WDR_MODE)
            vt::captureStdout([&] { nResult = m_objController.doHwdr(nKey, IA_CMD_OPT_SET, &nValue); });
        else
            vt::captureStdout(
                [&] { nResult = m_objController.doImageAdjust(nKey, IA_CMD_OPT_SET, &nValue); });
        EXPECT_EQ(-1, nResult) << "the handler called alone: the ISP's refusal, key " << nKey;
        EXPECT_EQ(Calls{}, m_objVideo.m_vecCalls) << "the handler called alone, key " << nKey;
    }
}

// Here the order depends on the caller: the handler by itself notifies first, while setParameters
// holds the notification back until the ISP has accepted the value.
TEST_F(HandlersTest, StabilisationTellsTheVideoModuleBeforeTheIsp)
{
    EXPECT_EQ(0, apply(KEY_ANTI_SHAKE_SWITCH, 1));
    EXPECT_EQ((Calls{{2416, 1}}), m_objVideo.m_vecCalls);
    EXPECT_EQ((std::vector<size_t>{1}), m_objVideo.m_vecIspCallsBefore)
        << "in an application: once the ISP took it";
    EXPECT_EQ((Sets{{2416, 1}}), vt::sentSets());

    restart();
    isp_sim::failOnce(KEY_ANTI_SHAKE_SWITCH, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(-2416, apply(KEY_ANTI_SHAKE_SWITCH, 0));
    EXPECT_EQ(Calls{}, m_objVideo.m_vecCalls) << "a value the ISP refused is not told";

    restart();
    int nValue = 0;
    // Bypasses setParameters, so the count of 0 below shows the handler's own order.
    EXPECT_EQ(0, m_objController.doDIS(KEY_ANTI_SHAKE_SWITCH, IA_CMD_OPT_SET, &nValue));
    EXPECT_EQ((Calls{{2416, 0}}), m_objVideo.m_vecCalls);
    EXPECT_EQ((std::vector<size_t>{0}), m_objVideo.m_vecIspCallsBefore)
        << "the handler alone: the module first";

    restart();
    // Unlike the wide dynamic range handler, this one does not undo anything when the module
    // refuses: the refusal is only reported, the ISP keeps the value and the result stays 0.
    m_objVideo.m_nResult = -7;
    int nResult = -1;
    std::string strOut = vt::captureStdout([&] { nResult = apply(KEY_ANTI_SHAKE_SWITCH, 1); });
    EXPECT_EQ(0, nResult) << "the ISP's result counts";
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)"},
              vt::assertConds(strOut));
    EXPECT_EQ((Sets{{2416, 1}}), vt::sentSets());
}

TEST_F(HandlersTest, DayNightModeIsAskedOfTheIsp)
{
    // The mode comes from command 153 at the time of the call and is handed out through the
    // reference; the return value only says whether the ISP answered.
    isp_sim::setValue(153, 1);
    int nMode = -1;
    EXPECT_TRUE(m_objController.getDNMode(nMode));
    EXPECT_EQ(1, nMode);
    isp_sim::failOnce(153, IA_CMD_OPT_GET, -1);
    EXPECT_FALSE(m_objController.getDNMode(nMode));
}

TEST_F(HandlersTest, AModuleSetBeforeInitHearsTheStartUpValues)
{
    stop();
    // Cleared between stop() and start(), so the list below holds the notifications of the new
    // init alone.
    restart();
    start();
    // The mirror appears twice because its own key announces it once and KEY_BEAWAY announces it
    // again ahead of its own value.
    EXPECT_EQ((Calls{{2384, 0}, {2384, 0}, {2385, 0}, {2368, 0}, {2416, 0}, {2436, 0}}),
              m_objVideo.m_vecCalls);
}

}  // namespace
