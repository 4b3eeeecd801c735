// The lock-free pass-throughs while factory resets rebuild the controller
// on another thread: the sensor type never reads as anything but the
// module's, and the lens and status calls keep answering. ThreadSanitizer
// checks that nothing they read is written by the reset meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ControllerThreadSupport.h"

namespace {

class ResetRaceTest : public vt::ControllerTest {};

TEST_F(ResetRaceTest, PassThroughsNeverSeeAHalfWrittenRecord)
{
    start();
    std::atomic<bool> bStop{false};
    std::atomic<long> nReads{0};
    std::atomic<long> nWrongTypes{0};
    std::atomic<long> nFailedCalls{0};
    std::vector<std::thread> vecReaders;
    vt::endsWithin(120, "resets beside lock-free readers", [&] {
        vecReaders.emplace_back([&] {
            while (!bStop.load()) {
                nWrongTypes += m_objController.getSensorType() != 17;
                nReads.fetch_add(1);
            }
        });
        vecReaders.emplace_back([&] {
            while (!bStop.load()) {
                m_objController.getSensorStatus();
                int nPosition = 0;
                int nRatio = 0;
                std::string strVersion;
                nFailedCalls += !m_objController.getZoomValue(nPosition, nRatio);
                nFailedCalls += !m_objController.getCameraVerInf(strVersion);
                nFailedCalls += !m_objController.setPTZRunState(1);
            }
        });
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(m_objController.resetParameters()) << "reset " << i;
        bStop.store(true);
        for (std::thread& objReader : vecReaders)
            objReader.join();
    });
    EXPECT_GT(nReads.load(), 20) << "the readers ran beside the resets";
    EXPECT_EQ(0, nWrongTypes.load());
    EXPECT_EQ(0, nFailedCalls.load());
    EXPECT_TRUE(m_objController.getSensorStatus());
}

}  // namespace
