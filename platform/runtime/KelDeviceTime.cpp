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

LocalTimeRecord toRecord(const tm& p_stLocal, long p_nNanoseconds)
{
    LocalTimeRecord stRecord{};
    stRecord.year = static_cast<uint16_t>(p_stLocal.tm_year + 1900);
    stRecord.month = static_cast<uint16_t>(p_stLocal.tm_mon + 1);
    stRecord.dayOfWeek = static_cast<uint16_t>(p_stLocal.tm_wday);
    stRecord.day = static_cast<uint16_t>(p_stLocal.tm_mday);
    stRecord.hour = static_cast<uint16_t>(p_stLocal.tm_hour);
    stRecord.minute = static_cast<uint16_t>(p_stLocal.tm_min);
    stRecord.second = static_cast<uint16_t>(p_stLocal.tm_sec);
    stRecord.milliseconds = static_cast<uint16_t>(p_nNanoseconds / 1000000);
    return stRecord;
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
    return toRecord(stLocal, nNanoseconds);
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
    tm stLocal{};
    stLocal.tm_year = p_stTime.year - 1900;
    stLocal.tm_mon = p_stTime.month - 1;
    stLocal.tm_mday = p_stTime.day;
    stLocal.tm_hour = p_stTime.hour;
    stLocal.tm_min = p_stTime.minute;
    stLocal.tm_sec = p_stTime.second;
    stLocal.tm_isdst = -1;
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
