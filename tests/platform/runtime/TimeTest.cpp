// The stand-in's device clock (real, fixed, moved) and TavrinTime::wait
// with its pace control.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>

#include "KelDeviceTime.h"
#include "RuntimeControl.h"
#include "TavrinTime.h"

namespace {

long long secondsSinceEpoch(const LocalTimeRecord& p_stTime)
{
    // A local copy, because mktime may normalise the fields it is given. It reads them as local
    // time, and the result in seconds can be compared across midnight or a change of month.
    tm stLocal = toTm(p_stTime);
    return static_cast<long long>(mktime(&stLocal));
}

long long realNow() { return static_cast<long long>(time(nullptr)); }

// Wake-ups come late under TSan, qemu-arm and a loaded machine: the upper
// bounds below leave most of a second for that and still lie below what a
// wait that is off by a whole second, or ignores the scale, takes.
double secondsOf(const std::function<void()>& p_fnWork)
{
    auto tStart = std::chrono::steady_clock::now();
    p_fnWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

class TimeTest : public testing::Test {
protected:
    // Clock and wait scale are set through static calls and outlast a test, so both are put back
    // here, which also happens after a failed check.
    void TearDown() override
    {
        RuntimeControl::useRealDeviceTime();
        RuntimeControl::setWaitScale(1.0);
    }
};

}  // namespace

TEST_F(TimeTest, DeviceClockFollowsTheRealLocalTime)
{
    LocalTimeRecord stNow = KelDeviceTime::getCurrentTime();
    time_t nReal = time(nullptr);
    tm stReal{};
    localtime_r(&nReal, &stReal);
    EXPECT_NEAR(secondsSinceEpoch(stNow), realNow(), 2);
    EXPECT_EQ(stNow.dayOfWeek, stReal.tm_wday);
    EXPECT_LT(stNow.milliseconds, 1000);
}

TEST_F(TimeTest, FixedDeviceClockStandsStill)
{
    const LocalTimeRecord stFixed = {2026, 12, 0, 20, 7, 59, 30, 0};
    RuntimeControl::setDeviceTimeFixed(stFixed);
    // 1.1 s is longer than a full second, so a running clock would show a different second by the
    // time it is read.
    TavrinTime::wait(TavrinTime(0, 1100000));
    LocalTimeRecord stRead = KelDeviceTime::getCurrentTime();
    EXPECT_EQ(0, memcmp(&stRead, &stFixed, sizeof(stFixed)));
}

TEST_F(TimeTest, MovedDeviceClockRunsAtTheOffset)
{
    struct Case {
        long long nOffset;
    };
    // One hour ahead, one day back, 43217 s ahead and no offset. Each call replaces the offset
    // before it; they do not add up.
    const Case arrCases[] = {{3600}, {-86400}, {12 * 3600 + 17}, {0}};
    for (const Case& c : arrCases) {
        RuntimeControl::setDeviceTimeOffset(c.nOffset);
        EXPECT_NEAR(secondsSinceEpoch(KelDeviceTime::getCurrentTime()), realNow() + c.nOffset, 2)
            << c.nOffset;
    }
}

TEST_F(TimeTest, DeviceClockStartedAtATimeRunsOnFromIt)
{
    // One second before midnight, so the wait of 1.1 s carries the clock over to 2 June at 00:00.
    // This shows that it runs on from the start time and rolls the date over.
    const LocalTimeRecord stStart = {2030, 6, 0, 1, 23, 59, 59, 0};
    RuntimeControl::startDeviceTimeAt(stStart);
    LocalTimeRecord stFirst = KelDeviceTime::getCurrentTime();
    EXPECT_NEAR(secondsSinceEpoch(stFirst), secondsSinceEpoch(stStart), 1);
    TavrinTime::wait(TavrinTime(1, 100000));
    LocalTimeRecord stLater = KelDeviceTime::getCurrentTime();
    EXPECT_GE(secondsSinceEpoch(stLater), secondsSinceEpoch(stStart) + 1);
    EXPECT_EQ(stLater.year, 2030);
    EXPECT_EQ(stLater.month, 6);
    EXPECT_EQ(stLater.day, 2);
    EXPECT_EQ(stLater.hour, 0);
    EXPECT_EQ(stLater.minute, 0);
    // 2 June 2030 is a Sunday.
    EXPECT_EQ(stLater.dayOfWeek, 0);

    RuntimeControl::useRealDeviceTime();
    // Returning to real time must drop the start time set above.
    EXPECT_NEAR(secondsSinceEpoch(KelDeviceTime::getCurrentTime()), realNow(), 2);
}

TEST_F(TimeTest, WaitBlocksForTheSpan)
{
    struct Case {
        long nSeconds;
        long nMicroseconds;
        double dAtLeast;
    };
    // A zero or negative span is expected to return at once. The upper bound is the span plus 0.8
    // s, so the 0.2 s wait must end within 1.0 s.
    const Case arrCases[] = {{0, 200000, 0.2}, {1, 0, 1.0}, {0, 0, 0.0}, {-1, 0, 0.0}};
    for (const Case& c : arrCases) {
        double dSeconds = secondsOf([&c] { TavrinTime::wait(TavrinTime(c.nSeconds, c.nMicroseconds)); });
        EXPECT_GE(dSeconds, c.dAtLeast) << c.nSeconds << " s " << c.nMicroseconds << " us";
        EXPECT_LT(dSeconds, c.dAtLeast + 0.8) << c.nSeconds << " s " << c.nMicroseconds << " us";
    }
    TavrinTime objSpan(3, 250);
    EXPECT_EQ(objSpan.getSeconds(), 3);
    EXPECT_EQ(objSpan.getMicroseconds(), 250);
}

TEST_F(TimeTest, WaitScaleShortensEveryWait)
{
    // 2 s * 0.05 gives the 0.1 s expected as the lower bound.
    RuntimeControl::setWaitScale(0.05);
    EXPECT_DOUBLE_EQ(RuntimeControl::getWaitScale(), 0.05);
    double dSeconds = secondsOf([] { TavrinTime::wait(TavrinTime(2, 0)); });
    EXPECT_GE(dSeconds, 0.1);
    EXPECT_LT(dSeconds, 1.0);
    // A negative scale is stored as 0, so even a wait of 5 s ends almost at once and does not turn
    // into an error.
    RuntimeControl::setWaitScale(-3);
    EXPECT_DOUBLE_EQ(RuntimeControl::getWaitScale(), 0.0);
    EXPECT_LT(secondsOf([] { TavrinTime::wait(TavrinTime(5, 0)); }), 2.5);
}
