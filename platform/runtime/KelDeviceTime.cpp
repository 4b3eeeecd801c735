// The device clock of the stand-in: the real local time, unless a test or
// the simulator fixed it or moved it (RuntimeControl). The system clock is
// never touched.

#include <ctime>
#include <mutex>

#include "KelDeviceTime.h"
#include "RuntimeControl.h"

namespace {

enum class ClockMode { Real, Fixed, Offset };

// Guards the clock setting; taken by the controls and by every read.
struct DeviceClock {
    std::mutex mutex;
    ClockMode eMode = ClockMode::Real;
    LocalTimeRecord stFixed{};
    long long nOffset = 0;
};

DeviceClock& deviceClock()
{
    static DeviceClock s_clock;
    return s_clock;
}

long long realSeconds(long* p_pNanoseconds)
{
    timespec stNow{};
    clock_gettime(CLOCK_REALTIME, &stNow);
    if (p_pNanoseconds) {
        *p_pNanoseconds = stNow.tv_nsec;
    }
    return stNow.tv_sec;
}

}  // namespace

LocalTimeRecord KelDeviceTime::getCurrentTime()
{
    DeviceClock& clock = deviceClock();
    long long nOffset = 0;
    {
        std::lock_guard<std::mutex> guard(clock.mutex);
        if (clock.eMode == ClockMode::Fixed) {
            return clock.stFixed;
        }
        nOffset = clock.nOffset;
    }
    long nNanoseconds = 0;
    time_t nNow = static_cast<time_t>(realSeconds(&nNanoseconds) + nOffset);
    tm stLocal{};
    localtime_r(&nNow, &stLocal);
    return toLocalTimeRecord(stLocal, static_cast<uint16_t>(nNanoseconds / 1000000));
}

void RuntimeControl::setDeviceTimeFixed(const LocalTimeRecord& p_stTime)
{
    DeviceClock& clock = deviceClock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    clock.eMode = ClockMode::Fixed;
    clock.stFixed = p_stTime;
}

void RuntimeControl::setDeviceTimeOffset(long long p_nSeconds)
{
    DeviceClock& clock = deviceClock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    clock.eMode = ClockMode::Offset;
    clock.nOffset = p_nSeconds;
}

void RuntimeControl::startDeviceTimeAt(const LocalTimeRecord& p_stTime)
{
    tm stLocal = toTm(p_stTime);
    time_t nStart = mktime(&stLocal);
    if (nStart == static_cast<time_t>(-1)) {
        // Not a time the C library can place: the clock stands at it instead.
        setDeviceTimeFixed(p_stTime);
        return;
    }
    setDeviceTimeOffset(static_cast<long long>(nStart) - realSeconds(nullptr));
}

void RuntimeControl::useRealDeviceTime()
{
    DeviceClock& clock = deviceClock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    clock.eMode = ClockMode::Real;
    clock.nOffset = 0;
}
