// What the video module is told, measured from outside as a camera host:
// host threads and the sensor thread on one key with a slow module, a set
// and a reset the module asks for from inside its callback, a module that
// throws on either thread, a module lock held across a reset, refusals of
// the module and of the ISP. After each scenario, once every operation has
// returned and the sensor thread waits between passes, the module's last
// view, the ISP, the store and the saved file agree, and the module heard
// each key's values in the order the ISP took them. Each scenario ends in
// bounded time or fails with a deadlock message.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ControllerThreadSupport.h"

namespace {

// The keys whose handlers tell the module and whose value the ISP keeps as
// told (the mirror reaches the module combined with the corridor mode).
const int kHeardKeys[] = {KEY_WDR_MODE, KEY_ANTI_SHAKE_SWITCH, KEY_CAP_OFF_ADJ_H_CUR};

// Scheme 0 holds the morning with the factory values (all three keys 0),
// scheme 1 the afternoon with the three keys on and another brightness.
class NoticesTest : public vt::ControllerTest {
public:
    using ControllerTest::currentScheme;
    using ControllerTest::manual;

protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        vt::layMorningAndAfternoon({{KEY_WDR_MODE, 1},
                                    {KEY_ANTI_SHAKE_SWITCH, 1},
                                    {KEY_CAP_OFF_ADJ_H_CUR, 5},
                                    {KEY_BRIGHTNESS, 20}});
        m_objController.setVideoStreamModule(&m_objVideo);
        start();
        RuntimeControl::setWaitScale(0.001);  // a pass a millisecond
        isp_sim::clearCallLog();
        m_nHeardBefore = m_objVideo.calls().size();
    }

    void TearDown() override
    {
        RuntimeControl::holdThreadWaits(false);
        m_objVideo.setCallback(nullptr);
        ControllerTest::TearDown();
    }

public:
    // Every host call has returned; once the sensor thread waits for its
    // next pass, its last pass (what it delivers included) is over.
    void settle()
    {
        RuntimeControl::holdThreadWaits(true);
        ASSERT_TRUE(RuntimeControl::settleThreads(30)) << "the sensor thread comes to its wait";
    }

    // The module's last value of a key; -1 when it never heard of it.
    int lastHeard(int p_nKey)
    {
        int nValue = -1;
        for (const auto& call : m_objVideo.calls())
            if (call.first == p_nKey)
                nValue = call.second;
        return nValue;
    }

    std::vector<int> heardSinceStart(int p_nKey)
    {
        std::vector<int> vecValues;
        std::vector<std::pair<int, int>> vecCalls = m_objVideo.calls();
        for (size_t i = m_nHeardBefore; i < vecCalls.size(); ++i)
            if (vecCalls[i].first == p_nKey)
                vecValues.push_back(vecCalls[i].second);
        return vecValues;
    }

    // The values the ISP took for a key since the scenario began, in order.
    static std::vector<int> ispTook(int p_nKey)
    {
        std::vector<int> vecValues;
        for (const isp_sim::Call& call : isp_sim::callLog())
            if (call.cmd == p_nKey && call.option == IA_CMD_OPT_SET && call.result == 0)
                vecValues.push_back(static_cast<int>(call.inWord(0)));
        return vecValues;
    }

    static bool isSubsequence(const std::vector<int>& p_vecPart, const std::vector<int>& p_vecWhole)
    {
        size_t j = 0;
        for (int nValue : p_vecWhole)
            if (j < p_vecPart.size() && p_vecPart[j] == nValue)
                ++j;
        return j == p_vecPart.size();
    }

    // The module's last view is the ISP's, the ISP holds what the current
    // user scheme stores, and the module heard each key in the ISP's order.
    void expectAgreement()
    {
        settle();
        int nScheme = currentScheme();
        for (int nKey : kHeardKeys) {
            int nIsp = isp_sim::value(nKey);
            EXPECT_EQ(nIsp, lastHeard(nKey)) << "the module's last view of key " << nKey;
            int nStored = -1;
            EXPECT_TRUE(m_objController.getParameter(nKey, nStored));
            if (nScheme >= 0 && nScheme < 2) {
                EXPECT_EQ(nIsp, nStored) << "the ISP against scheme " << nScheme << ", key " << nKey;
            }
            EXPECT_TRUE(isSubsequence(heardSinceStart(nKey), ispTook(nKey)))
                << "key " << nKey << ": the module heard " << testing::PrintToString(heardSinceStart(nKey))
                << ", the ISP took " << testing::PrintToString(ispTook(nKey));
        }
    }

    void afternoon() { RuntimeControl::setDeviceTimeFixed(vt::clockAt(18, 0)); }

protected:
    vt::LockedVideo m_objVideo;
    size_t m_nHeardBefore = 0;
};

struct NoticeCase {
    const char* name;
    // Runs the scenario; whatever it checks on the way, it checks itself.
    std::function<void(NoticesTest&, ISensorController&, vt::LockedVideo&)> fnRun;
};

void PrintTo(const NoticeCase& p_stCase, std::ostream* p_pOut) { *p_pOut << p_stCase.name; }

class NoticeScenarioTest : public NoticesTest, public testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeScenarioTest, TheModuleTheIspAndTheStoreAgreeAfterwards)
{
    const NoticeCase& c = GetParam();
    vt::endsWithin(60, c.name, [&] { c.fnRun(*this, m_objController, m_objVideo); });
    expectAgreement();
}

// Two host threads set the wide dynamic range to opposite values while the
// clock swaps the schemes (which differ in it) and the module takes 2 ms
// per notification: no two threads are ever inside the module at once, so
// no older value can overtake a newer one in it.
void twoHostsAndTheClock(NoticesTest&, ISensorController& p_objController, vt::LockedVideo& p_objVideo)
{
    std::atomic<int> nInside{0};
    std::atomic<int> nOverlaps{0};
    p_objVideo.setCallback([&](int, int) {
        nOverlaps += nInside.fetch_add(1) > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        nInside.fetch_sub(1);
        return 0;
    });
    {
        vt::ClockFlipper objClock(6, 18, 3000);
        std::vector<std::thread> vecHosts;
        for (int nHost = 0; nHost < 2; ++nHost)
            vecHosts.emplace_back([&p_objController, nHost] {
                for (int i = 0; i < 40; ++i)
                    EXPECT_EQ(0, p_objController.setParameter(KEY_WDR_MODE, (i + nHost) % 2, true));
            });
        for (std::thread& objHost : vecHosts)
            objHost.join();
    }
    p_objVideo.setCallback(nullptr);
    EXPECT_EQ(0, nOverlaps.load()) << "notifications of two threads overlapped in the module";
}

// The clock's switch to the afternoon is telling a module that takes at
// least 200 ms over the wide dynamic range on, when a host sets it off:
// the host call returns meanwhile, and the module ends with it off.
void aHostSetDuringASlowSwitch(NoticesTest& p_objTest, ISensorController& p_objController,
                               vt::LockedVideo& p_objVideo)
{
    std::atomic<bool> bInside{false};
    std::atomic<bool> bHostReturned{false};
    std::atomic<bool> bReturnedMeanwhile{false};
    p_objVideo.setCallback([&](int p_nKey, int p_nValue) {
        if (p_nKey != KEY_WDR_MODE || p_nValue != 1 || bInside.exchange(true))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bReturnedMeanwhile = vt::eventually([&] { return bHostReturned.load(); }, 5);
        return 0;
    });
    p_objTest.afternoon();
    ASSERT_TRUE(vt::eventually([&] { return bInside.load(); })) << "the switch tells the module";
    EXPECT_EQ(0, p_objController.setParameter(KEY_WDR_MODE, 0, true));
    bHostReturned = true;
    ASSERT_TRUE(vt::eventually([&] { return p_objTest.lastHeard(KEY_WDR_MODE) == 0; }));
    EXPECT_TRUE(bReturnedMeanwhile.load()) << "the host's call did not wait for the sensor thread's delivery";
    p_objVideo.setCallback(nullptr);
    EXPECT_EQ(1, p_objTest.currentScheme());
}

// Told the wide dynamic range on, the module sets the stabilisation off,
// which the same call then sets on: the nested value stands.
void aNestedSetFromTheCallback(NoticesTest& p_objTest, ISensorController& p_objController,
                               vt::LockedVideo& p_objVideo)
{
    p_objTest.manual();
    std::atomic<int> nNested{-2};
    p_objVideo.setCallback([&](int p_nKey, int p_nValue) {
        if (p_nKey == KEY_WDR_MODE && p_nValue == 1 && nNested.load() == -2)
            nNested = p_objController.setParameter(KEY_ANTI_SHAKE_SWITCH, 0, true);
        return 0;
    });
    ASSERT_EQ(0, p_objController.setParameters("(2368,1)(2416,1)", true));
    EXPECT_EQ(0, nNested.load());
    EXPECT_EQ((std::vector<int>{0}), p_objTest.heardSinceStart(KEY_ANTI_SHAKE_SWITCH))
        << "the outer call's value, older than the nested one, is not told after it";
}

// The sensor thread's switch to the afternoon tells the module, which asks
// for a factory reset: the factory values are the last it hears.
void aNestedResetFromTheSensorThread(NoticesTest& p_objTest, ISensorController& p_objController,
                                     vt::LockedVideo& p_objVideo)
{
    std::atomic<int> nReset{0};
    p_objVideo.setCallback([&](int p_nKey, int p_nValue) {
        int nExpected = 0;
        if (p_nKey == KEY_WDR_MODE && p_nValue == 1 && nReset.compare_exchange_strong(nExpected, -2))
            nReset = p_objController.resetParameters() ? 1 : -1;
        return 0;
    });
    p_objTest.afternoon();
    ASSERT_TRUE(vt::eventually([&] { return nReset.load() > 0 || nReset.load() == -1; }));
    EXPECT_EQ(1, nReset.load());
    p_objVideo.setCallback(nullptr);
    for (int nKey : kHeardKeys)
        EXPECT_EQ(0, p_objTest.lastHeard(nKey)) << "the factory value of key " << nKey;
    EXPECT_EQ(0, p_objTest.currentScheme()) << "scheme 0 holds the whole day after a reset";
}

// The module throws over the wide dynamic range: the other two keys of the
// call are still told, and the host's call gets the exception.
void aThrowOnTheHostThread(NoticesTest& p_objTest, ISensorController& p_objController,
                           vt::LockedVideo& p_objVideo)
{
    p_objTest.manual();
    p_objVideo.setCallback([](int p_nKey, int) -> int {
        if (p_nKey == KEY_WDR_MODE)
            throw std::runtime_error("video module fault");
        return 0;
    });
    EXPECT_THROW(p_objController.setParameters("(2368,1)(2416,1)(2436,5)", true), std::runtime_error);
    p_objVideo.setCallback(nullptr);
    EXPECT_EQ(1, p_objTest.lastHeard(KEY_ANTI_SHAKE_SWITCH));
    EXPECT_EQ(5, p_objTest.lastHeard(KEY_CAP_OFF_ADJ_H_CUR));
}

// The same on the sensor thread's switch: told on, then reported.
void aThrowOnTheSensorThread(NoticesTest& p_objTest, ISensorController&, vt::LockedVideo& p_objVideo)
{
    std::atomic<bool> bThrown{false};
    p_objVideo.setCallback([&](int p_nKey, int) -> int {
        if (p_nKey == KEY_WDR_MODE && !bThrown.exchange(true))
            throw std::runtime_error("video module fault");
        return 0;
    });
    std::string strOut = vt::captureStdout([&] {
        p_objTest.afternoon();
        ASSERT_TRUE(vt::eventually([&] { return p_objTest.lastHeard(KEY_CAP_OFF_ADJ_H_CUR) == 5; }))
            << "the keys after the throw are told";
        p_objTest.settle();  // the pass has reported it too
    });
    RuntimeControl::holdThreadWaits(false);
    p_objVideo.setCallback(nullptr);
    EXPECT_EQ(std::vector<std::string>{"no exception in a pass of the sensor thread"},
              vt::assertConds(strOut));
    EXPECT_EQ(1, p_objTest.lastHeard(KEY_ANTI_SHAKE_SWITCH));
}

// A host thread holds its module's lock and resets, while the sensor
// thread's switch waits for that lock to tell the module: the reset returns,
// and the module then hears the factory values last.
void aModuleLockHeldAcrossReset(NoticesTest& p_objTest, ISensorController& p_objController,
                                vt::LockedVideo& p_objVideo)
{
    int nArrivals = p_objVideo.arrivals();
    {
        std::lock_guard<std::mutex> moduleLock(p_objVideo.mutex());
        p_objTest.afternoon();
        ASSERT_TRUE(vt::eventually([&] { return p_objVideo.arrivals() > nArrivals; }))
            << "the switch's notification waits for the module's lock";
        EXPECT_TRUE(p_objController.resetParameters());
    }
    ASSERT_TRUE(vt::eventually([&] { return p_objTest.lastHeard(KEY_WDR_MODE) == 0; }));
    EXPECT_EQ(0, p_objTest.currentScheme());
}

// The module cannot run the wide dynamic range on: the host gets -2368, the
// ISP and the store keep it off, the brightness after it stays applied, and
// a flush saves that.
void theModuleRefusesTheWideDynamicRange(NoticesTest& p_objTest, ISensorController& p_objController,
                                         vt::LockedVideo& p_objVideo)
{
    p_objTest.manual();
    p_objVideo.setCallback(
        [](int p_nKey, int p_nValue) { return p_nKey == KEY_WDR_MODE && p_nValue == 1 ? -7 : 0; });
    EXPECT_EQ(-2368, p_objController.setParameters("(2368,1)(34,44)", true));
    EXPECT_EQ(0, isp_sim::value(KEY_WDR_MODE));
    EXPECT_EQ(44, isp_sim::value(KEY_BRIGHTNESS));
    EXPECT_EQ(0, p_objController.flush());
    std::vector<KeyVal> vecSaved = vt::readScheme(vt::schemeFile(0));
    EXPECT_EQ(0u, vt::valueOf(vecSaved, KEY_WDR_MODE)) << "nothing saves the refused value";
    EXPECT_EQ(44u, vt::valueOf(vecSaved, KEY_BRIGHTNESS));
}

// The same for the image offset, over a value set before.
void theModuleRefusesTheImageOffset(NoticesTest& p_objTest, ISensorController& p_objController,
                                    vt::LockedVideo& p_objVideo)
{
    p_objTest.manual();
    ASSERT_EQ(0, p_objController.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 3, true));
    p_objVideo.setCallback(
        [](int p_nKey, int p_nValue) { return p_nKey == KEY_CAP_OFF_ADJ_H_CUR && p_nValue > 6 ? -7 : 0; });
    EXPECT_EQ(-2436, p_objController.setParameter(KEY_CAP_OFF_ADJ_H_CUR, 7, true));
    EXPECT_EQ(3, isp_sim::value(KEY_CAP_OFF_ADJ_H_CUR)) << "the value in force before";
    EXPECT_EQ(3, p_objTest.lastHeard(KEY_CAP_OFF_ADJ_H_CUR));
    EXPECT_EQ(0, p_objController.flush());
    EXPECT_EQ(3u, vt::valueOf(vt::readScheme(vt::schemeFile(0)), KEY_CAP_OFF_ADJ_H_CUR));
}

// The ISP refuses the wide dynamic range once: the host gets -2368, the
// module is not told it, the store keeps what the ISP holds, and the
// sensor thread's passes leave it so (nobody asked again).
void theIspRefusesTheWideDynamicRange(NoticesTest& p_objTest, ISensorController& p_objController,
                                      vt::LockedVideo&)
{
    RuntimeControl::holdThreadWaits(true);  // no pass until the set has returned
    ASSERT_TRUE(RuntimeControl::settleThreads(30));
    isp_sim::failOnce(KEY_WDR_MODE, IA_CMD_OPT_SET, -1);
    std::string strOut;
    int nResult = 0;
    strOut = vt::captureStdout([&] { nResult = p_objController.setParameter(KEY_WDR_MODE, 1, true); });
    EXPECT_EQ(-2368, nResult) << strOut;
    EXPECT_EQ(0, isp_sim::value(KEY_WDR_MODE));
    EXPECT_EQ(std::vector<int>{}, p_objTest.heardSinceStart(KEY_WDR_MODE)) << "only what the ISP took";
    ASSERT_TRUE(RuntimeControl::releaseThreadWaits(30));
    ASSERT_TRUE(RuntimeControl::releaseThreadWaits(30));
    EXPECT_EQ(0, isp_sim::value(KEY_WDR_MODE)) << "no pass sends the refused value";
    EXPECT_EQ(0, p_objController.flush());
    EXPECT_EQ(0u, vt::valueOf(vt::readScheme(vt::schemeFile(0)), KEY_WDR_MODE)) << "nothing saves it";
}

// The ISP refuses the brightness for good and the wide dynamic range once
// during the clock's switch to the afternoon: with the clock still, the
// passes send both again, warning once per key, until the ISP takes them.
void theIspRefusesDuringASwitch(NoticesTest& p_objTest, ISensorController&, vt::LockedVideo&)
{
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "4\n0\n"));  // warnings shown
    isp_sim::failAlways(KEY_BRIGHTNESS, IA_CMD_OPT_SET, -1);
    isp_sim::failOnce(KEY_WDR_MODE, IA_CMD_OPT_SET, -1);
    auto refusedSends = [] {
        int nCount = 0;
        for (const isp_sim::Call& call : isp_sim::callLog())
            nCount += call.cmd == KEY_BRIGHTNESS && call.result != 0;
        return nCount;
    };
    std::string strOut = vt::captureStdout([&] {
        p_objTest.afternoon();
        ASSERT_TRUE(vt::eventually([&] { return refusedSends() >= 20; })) << "the passes send it again";
        EXPECT_EQ(1, isp_sim::value(KEY_WDR_MODE)) << "taken at a later pass";
        EXPECT_EQ(1, p_objTest.lastHeard(KEY_WDR_MODE));
        isp_sim::clearFaults();
        ASSERT_TRUE(vt::eventually([&] { return isp_sim::value(KEY_BRIGHTNESS) == 20; }));
    });
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "1\n0\n"));
    EXPECT_EQ(1, p_objTest.currentScheme());
    auto count = [&](const std::string& p_strText) {
        size_t nCount = 0;
        for (size_t nAt = strOut.find(p_strText); nAt != std::string::npos;
             nAt = strOut.find(p_strText, nAt + 1))
            ++nCount;
        return nCount;
    };
    EXPECT_EQ(1u, count("key(34) value(20) refused(-1)")) << "one warning for the key, not one per pass";
    EXPECT_EQ(1u, count("SNS_SUCCESS == doIaCmd(p_nKey, p_nDir, p_pVal)   ~~~Assertion failed."))
        << "the wide dynamic range's refusal, reported once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeScenarioTest,
    testing::Values(NoticeCase{"TwoHostsAndTheClockOnOneKey", twoHostsAndTheClock},
                    NoticeCase{"AHostSetDuringASlowSwitch", aHostSetDuringASlowSwitch},
                    NoticeCase{"ANestedSetFromTheCallback", aNestedSetFromTheCallback},
                    NoticeCase{"ANestedResetFromTheSensorThread", aNestedResetFromTheSensorThread},
                    NoticeCase{"AThrowOnTheHostThread", aThrowOnTheHostThread},
                    NoticeCase{"AThrowOnTheSensorThread", aThrowOnTheSensorThread},
                    NoticeCase{"AModuleLockHeldAcrossReset", aModuleLockHeldAcrossReset},
                    NoticeCase{"TheModuleRefusesTheWideDynamicRange", theModuleRefusesTheWideDynamicRange},
                    NoticeCase{"TheModuleRefusesTheImageOffset", theModuleRefusesTheImageOffset},
                    NoticeCase{"TheIspRefusesTheWideDynamicRange", theIspRefusesTheWideDynamicRange},
                    NoticeCase{"TheIspRefusesDuringASwitch", theIspRefusesDuringASwitch}),
    [](const testing::TestParamInfo<NoticeCase>& p_stInfo) { return p_stInfo.param.name; });

// uinit while the sensor thread's callback waits for something the host
// holds: reported after a few seconds, naming the notification, and
// waited for further; it returns once the callback does.
TEST_F(NoticesTest, UinitReportsACallbackThatDoesNotReturnAndWaitsOn)
{
    std::atomic<bool> bInside{false};
    std::atomic<bool> bRelease{false};
    m_objVideo.setCallback([&](int p_nKey, int p_nValue) {
        if (p_nKey == KEY_WDR_MODE && p_nValue == 1 && !bInside.exchange(true))
            while (!bRelease.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    afternoon();
    ASSERT_TRUE(vt::eventually([&] { return bInside.load(); }));
    std::string strOut;
    vt::endsWithin(60, "uinit beside a callback that does not return", [&] {
        std::thread objRelease([&] {
            std::this_thread::sleep_for(std::chrono::seconds(4));
            bRelease = true;
        });
        strOut = vt::captureStdout([&] { stop(); });
        objRelease.join();
    });
    EXPECT_EQ(std::vector<std::string>{"the sensor thread's pass ends"}, vt::assertConds(strOut));
    EXPECT_NE(std::string::npos, strOut.find(" fun:uinit ")) << "named for the operation that waits";
    EXPECT_NE(std::string::npos,
              strOut.find("uinit waits 3 s for the sensor thread, inside the video module's "
                          "notifySensorParam(2368, 1): a lock its callback waits for must "
                          "not be held across uinit; waiting on\n"))
        << strOut;
    EXPECT_TRUE(bRelease.load()) << "uinit returned only once the callback did";
}

}  // namespace
