#include "DeviceClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "KelDeviceTime.h"
#include "RuntimeControl.h"
#include "SimError.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// The fast clock is moved on this often; short enough for every device
// minute to be seen at the fastest pace that makes sense.
constexpr std::chrono::milliseconds kTickPeriod(2);
// The shortest sensor-thread pass the fast clock asks for.
constexpr double kShortestPass = 0.002;

// A stepped clock counts in calendar seconds without a time zone, so that
// no machine's daylight saving moves it.
LocalTimeRecord secondsLater(const LocalTimeRecord& p_stTime, long long p_nSeconds)
{
    tm stTime = toTm(p_stTime);
    time_t nLater = timegm(&stTime) + static_cast<time_t>(p_nSeconds);
    tm stLater{};
    gmtime_r(&nLater, &stLater);
    return toLocalTimeRecord(stLater, 0);
}

}  // namespace

DeviceClock::DeviceClock(double p_dWaitScale) : m_dWaitScale(p_dWaitScale), m_strMode("real time")
{
    m_dPassSeconds = p_dWaitScale;
    RuntimeControl::useRealDeviceTime();
    RuntimeControl::setWaitScale(p_dWaitScale);
}

DeviceClock::~DeviceClock()
{
    stopTicker();
    RuntimeControl::setWaitScale(m_dWaitScale);
    if (m_bStepped)
        RuntimeControl::holdThreadWaits(false);
}

void DeviceClock::stopTicker()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bTickerStop = true;
    }
    m_objWake.notify_all();
    if (m_objTicker.joinable())
        m_objTicker.join();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bTickerStop = false;
    RuntimeControl::setWaitScale(m_dWaitScale);
    m_dPassSeconds = m_bStepped ? 1.0 : m_dWaitScale;
}

void DeviceClock::useReal()
{
    if (m_bStepped)
        throw SimError("the clock of a test device is stepped: it never follows the machine's clock");
    stopTicker();
    RuntimeControl::useRealDeviceTime();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_strMode = "real time";
}

void DeviceClock::runFrom(const LocalTimeRecord& p_stTime)
{
    if (m_bStepped) {
        useStepped(p_stTime);
        return;
    }
    stopTicker();
    RuntimeControl::startDeviceTimeAt(p_stTime);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_strMode = "running from " + formatTime(p_stTime);
}

void DeviceClock::freezeAt(const LocalTimeRecord& p_stTime)
{
    stopTicker();
    RuntimeControl::setDeviceTimeFixed(p_stTime);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_strMode = (m_bStepped ? "stepped, frozen at " : "frozen at ") + formatTime(p_stTime);
    m_nStepSeconds = 0;
}

void DeviceClock::runFast(const LocalTimeRecord& p_stFrom, double p_dMinutesPerSecond)
{
    stopTicker();
    RuntimeControl::setDeviceTimeFixed(p_stFrom);
    std::lock_guard<std::mutex> guard(m_mutex);
    char szMode[96];
    snprintf(szMode, sizeof(szMode), "fast, %g device minutes per second from ", p_dMinutesPerSecond);
    m_strMode = szMode + formatTime(p_stFrom);
    if (m_bStepped) {
        // The same passes as a real fast clock: one per device minute at most.
        m_dPassSeconds = std::min(1.0, 1.0 / p_dMinutesPerSecond);
        m_nStepSeconds = std::llround(p_dMinutesPerSecond * 60.0 * m_dPassSeconds);
        m_strMode = "stepped, " + m_strMode;
        return;
    }
    m_nFastStart = epochSeconds(p_stFrom);
    m_dFastRate = p_dMinutesPerSecond * 60.0;
    // The sensor thread may be in the middle of a wait at the old pace; the
    // clock stands still until that wait is surely over, so that the first
    // switch comes at its minute like the later ones.
    m_objFastBegin =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(m_dPassSeconds));
    // One pass per device minute at most: every minute's window is judged.
    m_dPassSeconds = std::max(kShortestPass, std::min(m_dWaitScale, 1.0 / p_dMinutesPerSecond));
    RuntimeControl::setWaitScale(m_dPassSeconds);
    m_objTicker = std::thread([this] { tick(); });
}

void DeviceClock::tick()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bTickerStop) {
        std::chrono::duration<double> objElapsed = std::chrono::steady_clock::now() - m_objFastBegin;
        long long nSeconds =
            m_nFastStart + static_cast<long long>(std::max(0.0, objElapsed.count()) * m_dFastRate);
        RuntimeControl::setDeviceTimeFixed(localRecord(nSeconds));
        m_objWake.wait_for(lock, kTickPeriod);
    }
}

LocalTimeRecord DeviceClock::now() const { return KelDeviceTime::getCurrentTime(); }

std::string DeviceClock::describe() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_strMode;
}

double DeviceClock::rate() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_bStepped || m_strMode.rfind("frozen", 0) == 0)
        return 0;
    return m_strMode.rfind("fast", 0) == 0 ? m_dFastRate : 1;
}

double DeviceClock::passSeconds() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dPassSeconds;
}

void DeviceClock::useStepped(const LocalTimeRecord& p_stStart)
{
    stopTicker();
    RuntimeControl::holdThreadWaits(true);
    RuntimeControl::setDeviceTimeFixed(p_stStart);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bStepped = true;
    m_nStepSeconds = 1;
    m_dPassSeconds = 1.0;
    m_strMode = "stepped from " + formatTime(p_stStart) + ", a second a pass of the sensor thread";
}

void DeviceClock::advancePass()
{
    long long nStep = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        nStep = m_bStepped ? m_nStepSeconds : 0;
    }
    if (nStep > 0)
        RuntimeControl::setDeviceTimeFixed(secondsLater(now(), nStep));
}

}  // namespace vtsim
