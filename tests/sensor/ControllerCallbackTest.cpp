// The host's video module calling back: a module with a lock of its own
// beside a video thread that queries the controller while the clock forces
// switches; a module that calls the controller from inside its callback, on
// the sensor thread and on a host thread; resets meanwhile; the order and
// the moment of the notifications. Every case ends in bounded time or fails
// with a deadlock message.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ControllerThreadSupport.h"

namespace {

using Calls = std::vector<std::pair<int, int>>;

// Scheme 0 holds the morning, scheme 1 the afternoon; they differ in the
// wide dynamic range, the mirror and the brightness, so every switch tells
// the video module.
class CallbackTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        vt::layMorningAndAfternoon({{KEY_WDR_MODE, 1}, {KEY_MIRROR, 1}, {KEY_BRIGHTNESS, 20}});
        m_objController.setVideoStreamModule(&m_objVideo);
        start();
        ASSERT_EQ(0, currentScheme());
        RuntimeControl::setWaitScale(0.001);  // a pass a millisecond
    }

    void TearDown() override
    {
        m_objVideo.setCallback(nullptr);
        ControllerTest::TearDown();
    }

    // After a reset scheme 0 holds the whole day: the morning stays its own,
    // and scheme 1 takes the afternoon with the wide dynamic range on. Set
    // in manual mode, so the thread switches only once the windows are whole.
    void giveTheAfternoonToScheme1()
    {
        ASSERT_TRUE(m_objController.setParamMode(0));
        ASSERT_TRUE(m_objController.setParamScheme(0));
        ASSERT_EQ(0, m_objController.setParameters("(8003,12)", true));
        ASSERT_TRUE(m_objController.setParamScheme(1));
        ASSERT_EQ(0, m_objController.setParameters("(8000,1)(8001,12)(8003,24)(2368,1)", true));
        ASSERT_TRUE(m_objController.setParamMode(1));
    }

    // The wide dynamic range the module heard last; -1 for none.
    int lastWdrHeard()
    {
        int nWdr = -1;
        for (const auto& call : m_objVideo.calls())
            if (call.first == KEY_WDR_MODE)
                nWdr = call.second;
        return nWdr;
    }

    vt::LockedVideo m_objVideo;
};

TEST_F(CallbackTest, AVideoThreadHoldingTheModulesLockQueriesWhileTheClockForcesSwitches)
{
    std::atomic<bool> bStop{false};
    std::atomic<long> nQueries{0};
    size_t nHeardAtHalf = 0;
    long nQueriedAtHalf = 0;
    vt::endsWithin(30, "switches beside a querying video thread", [&] {
        std::thread objVideoThread([&] {
            while (!bStop.load()) {
                {
                    std::lock_guard<std::mutex> guard(m_objVideo.mutex());
                    int nMirror = -1;
                    int nScheme = -1;
                    EXPECT_TRUE(m_objController.getMirrorValue(nMirror));
                    EXPECT_TRUE(m_objController.getParamScheme(nScheme));
                }
                nQueries.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        {
            vt::ClockFlipper objClock(6, 18, 3000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            nHeardAtHalf = m_objVideo.count();
            nQueriedAtHalf = nQueries.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        bStop.store(true);
        objVideoThread.join();
    });
    EXPECT_GT(nHeardAtHalf, 10u) << "switches told the module in the first half";
    EXPECT_GT(m_objVideo.count(), nHeardAtHalf + 10) << "and went on in the second";
    EXPECT_GT(nQueries.load(), nQueriedAtHalf + 10) << "the video thread was never stuck";

    manual();  // returns once no switch is under way
    int nWdr = static_cast<int>(cached(currentScheme(), KEY_WDR_MODE));
    EXPECT_TRUE(vt::eventually([&] { return lastWdrHeard() == nWdr; }))
        << "the module hears the scheme in force";
}

struct CallBackCase {
    const char* name;
    // What the module calls from inside its callback, told of the wide
    // dynamic range; the answer it gets.
    std::function<int(ISensorController&)> fnCall;
    // What makes the controller tell it, on the sensor thread or this one.
    std::function<void(ISensorController&)> fnTrigger;
    int nAnswer;
};

int askScheme(ISensorController& p_objController)
{
    int nScheme = -1;
    return p_objController.getParamScheme(nScheme) ? nScheme : -2;
}

int askMode(ISensorController& p_objController)
{
    int nMode = -1;
    return p_objController.getParamMode(nMode) ? nMode : -2;
}

int askMirror(ISensorController& p_objController)
{
    int nMirror = -1;
    return p_objController.getMirrorValue(nMirror) ? nMirror : -2;
}

class CallBackFromTheCallbackTest : public CallbackTest, public testing::WithParamInterface<CallBackCase> {};

TEST_P(CallBackFromTheCallbackTest, TheCallSeesTheOperationDoneAndEveryoneGoesOn)
{
    const CallBackCase& c = GetParam();
    std::atomic<int> nAnswer{-3};
    m_objVideo.setCallback([&](int p_nKey, int) {
        if (p_nKey == KEY_WDR_MODE)
            nAnswer.store(c.fnCall(m_objController));
        return 0;
    });
    vt::endsWithin(20, c.name, [&] {
        c.fnTrigger(m_objController);
        EXPECT_TRUE(vt::eventually([&] { return nAnswer.load() != -3; })) << "the module was told";
    });
    EXPECT_EQ(c.nAnswer, nAnswer.load());
    m_objVideo.setCallback(nullptr);

    vt::endsWithin(20, "the operations after it", [&] {
        int nValue = 0;
        EXPECT_TRUE(m_objController.getParamScheme(nValue));
        // Manual first: a case may have left the clock in charge, and a
        // switch would then send another scheme's brightness.
        EXPECT_TRUE(m_objController.setParamMode(0));
        EXPECT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 33, true));
    });
    EXPECT_EQ(33, isp_sim::value(KEY_BRIGHTNESS));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallBackFromTheCallbackTest,
    testing::Values(
        // The sensor thread's switch to the afternoon: the module asks which
        // scheme is in force and hears the new one.
        CallBackCase{"SensorThreadAsksTheScheme", askScheme,
                     [](ISensorController&) { RuntimeControl::setDeviceTimeFixed(vt::clockAt(18, 0)); }, 1},
        CallBackCase{"SensorThreadAsksTheMirror", askMirror,
                     [](ISensorController&) { RuntimeControl::setDeviceTimeFixed(vt::clockAt(18, 0)); }, 1},
        // A host call that sets the wide dynamic range: the module asks the mode.
        CallBackCase{"HostSetAsksTheMode", askMode,
                     [](ISensorController& p_objController) {
                         ASSERT_EQ(0, p_objController.setParameter(KEY_WDR_MODE, 1, true));
                     },
                     1},
        CallBackCase{"HostTextAsksTheMirror", askMirror,
                     [](ISensorController& p_objController) {
                         ASSERT_EQ(0, p_objController.setParameters("(2384,3)(2368,1)", true));
                     },
                     3},
        // A host switch in manual mode: the module sets the mode back itself.
        CallBackCase{
            "HostSwitchSetsTheMode",
            [](ISensorController& p_objController) { return p_objController.setParamMode(1) ? 1 : 0; },
            [](ISensorController& p_objController) {
                ASSERT_TRUE(p_objController.setParamMode(0));
                ASSERT_TRUE(p_objController.setParamScheme(1));
            },
            1}),
    [](const testing::TestParamInfo<CallBackCase>& p_stInfo) { return p_stInfo.param.name; });

TEST_F(CallbackTest, TheSensorThreadsModuleMayResetAndTheThreadGoesOn)
{
    std::atomic<bool> bAsked{false};
    std::atomic<int> nReset{0};
    m_objVideo.setCallback([&](int p_nKey, int) {
        if (p_nKey == KEY_WDR_MODE && !bAsked.exchange(true))
            nReset.store(m_objController.resetParameters() ? 1 : -1);
        return 0;
    });
    vt::endsWithin(20, "a reset from the sensor thread's callback", [&] {
        RuntimeControl::setDeviceTimeFixed(vt::clockAt(18, 0));
        ASSERT_TRUE(vt::eventually([&] { return nReset.load() != 0; }));
    });
    EXPECT_EQ(1, nReset.load());
    m_objVideo.setCallback(nullptr);
    EXPECT_EQ(0u, vt::readScheme(vt::schemeFile(1))[0].value) << "the reset wrote the factory schemes";

    vt::endsWithin(20, "the thread's passes after the reset", [&] {
        giveTheAfternoonToScheme1();
        EXPECT_TRUE(vt::eventually([&] { return currentScheme() == 1; })) << "the thread follows the clock";
    });
    EXPECT_TRUE(vt::eventually([&] { return lastWdrHeard() == 1; }));
}

// The host resets while a pass of the sensor thread is inside the module's
// callback, which then asks the controller: the reset must not hold the
// controller lock while it waits for that pass to end.
TEST_F(CallbackTest, AHostResetWaitsForNoPassWhoseModuleCallsBack)
{
    std::atomic<bool> bInside{false};
    std::atomic<long> nAnswers{0};
    m_objVideo.setCallback([&](int p_nKey, int) {
        if (p_nKey != KEY_WDR_MODE)
            return 0;
        bInside.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the host's reset comes meanwhile
        int nScheme = -1;
        nAnswers += m_objController.getParamScheme(nScheme);
        return 0;
    });
    vt::endsWithin(60, "resets beside the sensor thread's callbacks", [&] {
        vt::ClockFlipper objClock(6, 18, 2000);
        for (int i = 0; i < 3; ++i) {
            bInside.store(false);
            ASSERT_TRUE(vt::eventually([&] { return bInside.load(); })) << "round " << i;
            EXPECT_TRUE(m_objController.resetParameters()) << "round " << i;
            giveTheAfternoonToScheme1();
        }
    });
    m_objVideo.setCallback(nullptr);
    EXPECT_GE(nAnswers.load(), 3);
}

TEST_F(CallbackTest, NotificationsKeepTheKeyOrderAndArriveBeforeTheCallReturns)
{
    manual();
    m_objVideo.clear();
    ASSERT_TRUE(m_objController.setParamScheme(1));
    EXPECT_EQ((Calls{{2384, 1}, {2368, 1}}), m_objVideo.calls())
        << "a switch's, before setParamScheme returned";

    m_objVideo.clear();
    isp_sim::clearCallLog();
    std::vector<size_t> vecIspCallsBefore;
    m_objVideo.setCallback([&](int, int) {
        vecIspCallsBefore.push_back(isp_sim::callLog().size());
        return 0;
    });
    ASSERT_EQ(0, m_objController.setParameters("(2385,1)(2384,2)(2416,1)(2368,0)(2436,5)", true));
    EXPECT_EQ((Calls{{2384, 2}, {2385, 1}, {2384, 1}, {2416, 1}, {2368, 0}, {2436, 5}}), m_objVideo.calls())
        << "every notification, in the order of the keys, before the call returned";
    const size_t nIspCalls = isp_sim::callLog().size();
    EXPECT_EQ(5u, nIspCalls);
    EXPECT_EQ(std::vector<size_t>(6, nIspCalls), vecIspCallsBefore)
        << "told once the locks were released: after every ISP call of the operation";
    m_objVideo.setCallback(nullptr);
}

TEST_F(CallbackTest, TheModulesRefusalOfTheWideDynamicRangeIsTheHostsResult)
{
    manual();
    // A module that cannot run the wide dynamic range on.
    m_objVideo.setCallback(
        [](int p_nKey, int p_nValue) { return p_nKey == KEY_WDR_MODE && p_nValue == 1 ? -7 : 0; });
    std::string strOut;
    int nResult = 0;
    strOut = vt::captureStdout([&] { nResult = m_objController.setParameters("(2368,1)(34,44)", true); });
    EXPECT_EQ(-2368, nResult);
    EXPECT_TRUE(vt::assertConds(strOut).empty()) << strOut;
    EXPECT_EQ(0, isp_sim::value(KEY_WDR_MODE)) << "the ISP is sent the value in force before";
    EXPECT_EQ(0u, cached(0, KEY_WDR_MODE)) << "and the store keeps it";
    EXPECT_EQ(0, lastWdrHeard()) << "the module hears it back";
    EXPECT_EQ(44, isp_sim::value(KEY_BRIGHTNESS))
        << "the keys after it were applied before the module was told, and stay";
    EXPECT_EQ(44u, cached(0, KEY_BRIGHTNESS));

    m_objVideo.setCallback([](int p_nKey, int) { return p_nKey == KEY_MIRROR ? -7 : 0; });
    strOut = vt::captureStdout([&] { nResult = m_objController.setParameter(KEY_MIRROR, 2, true); });
    EXPECT_EQ(0, nResult) << "the ISP's result counts for the mirror";
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == notifyToVideo(p_nKey, nMirror)"},
              vt::assertConds(strOut));
}

}  // namespace
