// Host threads calling the scheme operations while the device clock moves
// the selected scheme at nearly every pass of the sensor thread. Bounded in
// count, not in time; ThreadSanitizer checks the exclusion, and the ISP's
// call log shows that every switch sent only keys whose values changed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

const u32 kPlainKeys[] = {KEY_BRIGHTNESS, KEY_SATURATION, KEY_CONTRAST, KEY_SHARPNESS};

class StressTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Four quarters of the day, each scheme with values of its own.
        for (u32 i = 0; i < 4; ++i) {
            std::vector<KeyVal> vecScheme = vt::tinyScheme(1, i * 6, 0, i * 6 + 6, 0);
            for (u32 k = 0; k < 4; ++k)
                vt::setValue(vecScheme, kPlainKeys[k], 10 * i + k);
            vt::writeScheme(vt::schemeFile(static_cast<int>(i)), vecScheme);
        }
        vt::writeVersion(8);
        start("max_scheme=4)");
        RuntimeControl::setWaitScale(0.001);  // a pass a millisecond
    }
};

TEST_F(StressTest, SwitchesNeverOverlapAndSendOnlyWhatChanges)
{
    std::map<int32_t, uint32_t> mapIsp;
    for (u32 nKey : kPlainKeys)
        mapIsp[static_cast<int32_t>(nKey)] =
            static_cast<uint32_t>(isp_sim::value(static_cast<int32_t>(nKey)));
    isp_sim::clearCallLog();

    std::atomic<bool> bStop{false};
    std::thread objClock([&] {
        std::mt19937 objRandom(7);
        while (!bStop.load()) {
            RuntimeControl::setDeviceTimeFixed(vt::clockAt(static_cast<int>(objRandom() % 24), 0));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::vector<std::thread> vecHosts;
    for (unsigned nSeed = 1; nSeed <= 4; ++nSeed) {
        vecHosts.emplace_back([this, nSeed] {
            std::mt19937 objRandom(nSeed);
            for (int i = 0; i < 400; ++i) {
                int nValue = 0;
                switch (objRandom() % 4) {
                case 0: EXPECT_TRUE(m_objController.setParamScheme(static_cast<int>(objRandom() % 5))); break;
                case 1: EXPECT_TRUE(m_objController.setParamMode(static_cast<int>(objRandom() % 2))); break;
                case 2: EXPECT_TRUE(m_objController.getParamScheme(nValue)); break;
                default: EXPECT_TRUE(m_objController.getParamMode(nValue)); break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // let passes in between
            }
        });
    }
    for (std::thread& objHost : vecHosts)
        objHost.join();
    bStop.store(true);
    objClock.join();
    manual();  // returns once no switch is under way

    int nSwitches = 0;
    for (const isp_sim::Call& call : isp_sim::callLog()) {
        ASSERT_EQ(IA_CMD_OPT_SET, call.option);
        auto it = mapIsp.find(call.cmd);
        ASSERT_NE(mapIsp.end(), it) << "only the keys the schemes differ in, got " << call.cmd;
        EXPECT_NE(it->second, call.inWord(0)) << "command " << call.cmd << " sent its present value again";
        it->second = call.inWord(0);
        nSwitches += call.cmd == KEY_BRIGHTNESS;
    }
    int nScheme = currentScheme();
    for (u32 nKey : kPlainKeys)
        EXPECT_EQ(cached(nScheme, nKey), static_cast<u32>(isp_sim::value(static_cast<int32_t>(nKey))))
            << "the ISP holds the current scheme, key " << nKey;
    EXPECT_GT(nSwitches, 10) << "the test made the schemes change hands";
}

}  // namespace
