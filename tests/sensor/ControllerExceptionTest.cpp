// A video module that throws once: on the sensor thread the pass reports it
// and the thread goes on; on a host thread it reaches the host's call; in
// the middle of a switch it leaves no busy flag raised. Afterwards every
// operation returns in bounded time and the thread follows the clock.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControllerThreadSupport.h"

namespace {

// Scheme 0 holds the morning, scheme 1 the afternoon with the mirror and
// the wide dynamic range on; the clock starts in the morning.
class ExceptionTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        vt::layMorningAndAfternoon({{KEY_WDR_MODE, 1}, {KEY_MIRROR, 1}});
        m_objController.setVideoStreamModule(&m_objVideo);
        start();
        RuntimeControl::setWaitScale(0.001);
        // The next notification of the wide dynamic range throws.
        m_objVideo.setCallback([this](int p_nKey, int) {
            if (p_nKey == KEY_WDR_MODE && !m_bThrown.exchange(true))
                throw std::runtime_error("video module fault");
            return 0;
        });
    }

    void TearDown() override
    {
        m_objVideo.setCallback(nullptr);
        ControllerTest::TearDown();
    }

    bool heard(int p_nKey, int p_nValue)
    {
        for (const auto& call : m_objVideo.calls())
            if (call.first == p_nKey && call.second == p_nValue)
                return true;
        return false;
    }

    // Both setters return (no busy flag is left raised) and the thread
    // follows the clock to the afternoon.
    void everythingGoesOn()
    {
        vt::endsWithin(20, "the operations after the exception", [&] {
            EXPECT_TRUE(m_objController.setParamMode(0));
            EXPECT_TRUE(m_objController.setParamScheme(0));
            m_objVideo.clear();
            EXPECT_TRUE(m_objController.setParamMode(1));
            RuntimeControl::setDeviceTimeFixed(vt::clockAt(18, 0));
            EXPECT_TRUE(vt::eventually([&] { return currentScheme() == 1; }));
            EXPECT_TRUE(vt::eventually([&] { return heard(KEY_MIRROR, 1); }))
                << "the module hears the switch";
        });
        EXPECT_EQ(1, isp_sim::value(KEY_WDR_MODE));
        EXPECT_EQ(1, isp_sim::value(KEY_MIRROR));
    }

    vt::LockedVideo m_objVideo;
    std::atomic<bool> m_bThrown{false};
};

TEST_F(ExceptionTest, OnTheSensorThreadThePassReportsItAndTheThreadGoesOn)
{
    std::string strOut = vt::captureStdout([&] {
        vt::endsWithin(20, "a switch whose notification throws", [&] {
            RuntimeControl::setDeviceTimeFixed(vt::clockAt(18, 0));
            ASSERT_TRUE(vt::eventually([&] { return m_bThrown.load(); }));
            // The next switch back shows the pass after it ran to its end.
            m_objVideo.clear();
            RuntimeControl::setDeviceTimeFixed(vt::clockAt(6, 0));
            ASSERT_TRUE(vt::eventually([&] { return heard(KEY_WDR_MODE, 0); }));
        });
    });
    EXPECT_EQ(std::vector<std::string>{"no exception in a pass of the sensor thread"},
              vt::assertConds(strOut));
    EXPECT_NE(std::string::npos, strOut.find("video module fault\n")) << strOut;
    EXPECT_EQ(0, currentScheme());
    everythingGoesOn();
}

TEST_F(ExceptionTest, OnAHostThreadItReachesTheHostsCall)
{
    manual();
    vt::endsWithin(20, "a host call whose notification throws", [&] {
        EXPECT_THROW(m_objController.setParameter(KEY_WDR_MODE, 1, true), std::runtime_error);
    });
    EXPECT_EQ(1, isp_sim::value(KEY_WDR_MODE)) << "applied before the module was told";
    everythingGoesOn();
}

// Called without our locks, switch_to tells the module at once, in the
// middle of the switch.
TEST_F(ExceptionTest, InTheMiddleOfASwitchNoBusyFlagStaysRaised)
{
    manual();
    vt::endsWithin(20, "a switch whose notification throws",
                   [&] { EXPECT_THROW(m_objController.switch_to(1), std::runtime_error); });
    EXPECT_TRUE(m_bThrown.load());
    everythingGoesOn();
}

}  // namespace
