// Host threads calling the scheme operations while the device clock moves
// the selected scheme at nearly every pass of the sensor thread. Bounded in
// count, not in time; ThreadSanitizer checks the exclusion, and the ISP's
// call log shows that every switch sent only keys whose values changed.
// Eight host threads setting the keys the video module hears of: at every
// checkpoint the module's last view is the ISP's.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ControllerThreadSupport.h"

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

// Eight host threads set the keys the video module hears of, switch
// schemes and modes, while the clock moves the selected scheme and a
// module that takes its time per notification guards itself with its own
// lock. At each checkpoint every host call has returned and the sensor
// thread waits between passes: the module's last view of every key must
// then be what the ISP holds, and the ISP what the current scheme stores.
class ModuleAgreementStressTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        for (u32 i = 0; i < 4; ++i) {
            std::vector<KeyVal> vecScheme = vt::tinyScheme(1, i * 6, 0, i * 6 + 6, 0);
            vt::setValue(vecScheme, KEY_WDR_MODE, i % 2);
            vt::setValue(vecScheme, KEY_ANTI_SHAKE_SWITCH, (i / 2) % 2);
            vt::setValue(vecScheme, KEY_CAP_OFF_ADJ_H_CUR, i);
            vt::setValue(vecScheme, KEY_BRIGHTNESS, 10 * i);
            vt::writeScheme(vt::schemeFile(static_cast<int>(i)), vecScheme);
        }
        vt::writeVersion(8);
        m_objController.setVideoStreamModule(&m_objVideo);
        start("max_scheme=4)");
        RuntimeControl::setWaitScale(0.001);  // a pass a millisecond
        // A module that takes a little while per notification, so that
        // deliveries of several threads overlap.
        m_objVideo.setCallback([](int, int) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            return 0;
        });
    }

    void TearDown() override
    {
        RuntimeControl::holdThreadWaits(false);
        m_objVideo.setCallback(nullptr);
        ControllerTest::TearDown();
    }

    // The module's last value of each key it heard of.
    std::map<int, int> lastHeard()
    {
        std::map<int, int> mapLast;
        for (const auto& call : m_objVideo.calls())
            mapLast[call.first] = call.second;
        return mapLast;
    }

    vt::LockedVideo m_objVideo;
};

const u32 kHeardKeys[] = {KEY_WDR_MODE, KEY_ANTI_SHAKE_SWITCH, KEY_CAP_OFF_ADJ_H_CUR};

void hostRound(ISensorController& p_objController, unsigned p_nSeed)
{
    std::mt19937 objRandom(p_nSeed);
    for (int i = 0; i < 12; ++i) {
        u32 nKey = kHeardKeys[objRandom() % 3];
        int nValue = static_cast<int>(objRandom() % (nKey == KEY_CAP_OFF_ADJ_H_CUR ? 8 : 2));
        int nScheme = 0;
        switch (objRandom() % 6) {
        case 0:
        case 1: EXPECT_EQ(0, p_objController.setParameter(static_cast<int>(nKey), nValue, true)); break;
        case 2: {
            std::string strText = "(" + std::to_string(nKey) + "," + std::to_string(nValue) + ")(34," +
                                  std::to_string(objRandom() % 100) + ")";
            EXPECT_EQ(0, p_objController.setParameters(strText, true));
            break;
        }
        case 3: EXPECT_TRUE(p_objController.setParamScheme(static_cast<int>(objRandom() % 5))); break;
        case 4: EXPECT_TRUE(p_objController.setParamMode(static_cast<int>(objRandom() % 2))); break;
        default: EXPECT_TRUE(p_objController.getParamScheme(nScheme)); break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(objRandom() % 300));
    }
}

TEST_F(ModuleAgreementStressTest, AtEveryCheckpointTheModuleHoldsWhatTheIspHolds)
{
    const int kCheckpoints = 56;
    const unsigned kHosts = 8;
    int nModuleDisagrees = 0;
    int nStoreDisagrees = 0;
    vt::endsWithin(240, "eight host threads beside the sensor thread", [&] {
        for (int nRound = 0; nRound < kCheckpoints; ++nRound) {
            {
                vt::ClockFlipper objClock(static_cast<int>(nRound % 4) * 6,
                                          18 - static_cast<int>(nRound % 3) * 6, 700);
                std::vector<std::thread> vecHosts;
                for (unsigned nHost = 0; nHost < kHosts; ++nHost)
                    vecHosts.emplace_back(hostRound, std::ref(m_objController), nRound * kHosts + nHost + 1);
                for (std::thread& objHost : vecHosts)
                    objHost.join();
            }
            // Every host call has returned; once the sensor thread waits
            // for its next pass, its last pass has ended too.
            RuntimeControl::holdThreadWaits(true);
            ASSERT_TRUE(RuntimeControl::settleThreads(30)) << "checkpoint " << nRound;
            std::map<int, int> mapHeard = lastHeard();
            int nScheme = currentScheme();
            bool bModuleAgrees = true;
            bool bStoreAgrees = true;
            for (u32 nKey : kHeardKeys) {
                int nIsp = isp_sim::value(static_cast<int32_t>(nKey));
                if (mapHeard.count(static_cast<int>(nKey)) == 0 || mapHeard[static_cast<int>(nKey)] != nIsp)
                    bModuleAgrees = false;
                int nStored = -1;
                EXPECT_TRUE(m_objController.getParameter(static_cast<int>(nKey), nStored));
                if (nScheme < 4 && nStored != nIsp)
                    bStoreAgrees = false;
            }
            nModuleDisagrees += !bModuleAgrees;
            nStoreDisagrees += !bStoreAgrees;
            RuntimeControl::holdThreadWaits(false);
        }
    });
    printf("checkpoints where the module disagrees with the ISP: %d of %d\n", nModuleDisagrees, kCheckpoints);
    printf("checkpoints where the ISP disagrees with the current user scheme: %d of %d\n", nStoreDisagrees,
           kCheckpoints);
    EXPECT_EQ(0, nModuleDisagrees);
    EXPECT_EQ(0, nStoreDisagrees);
}

}  // namespace
