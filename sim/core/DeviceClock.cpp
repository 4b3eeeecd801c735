#include "DeviceClock.h"

#include <algorithm>
#include <cstdio>

#include "KelDeviceTime.h"
#include "RuntimeControl.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// The fast clock is moved on this often; short enough for every device
// minute to be seen at the fastest pace that makes sense.
constexpr std::chrono::milliseconds kTickPeriod(2);
// The shortest sensor-thread pass the fast clock asks for.
constexpr double kShortestPass = 0.002;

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
    m_dPassSeconds = m_dWaitScale;
}

void DeviceClock::useReal()
{
    stopTicker();
    RuntimeControl::useRealDeviceTime();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_strMode = "real time";
}

void DeviceClock::runFrom(const LocalTimeRecord& p_stTime)
{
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
    m_strMode = "frozen at " + formatTime(p_stTime);
}

void DeviceClock::runFast(const LocalTimeRecord& p_stFrom, double p_dMinutesPerSecond)
{
    stopTicker();
    RuntimeControl::setDeviceTimeFixed(p_stFrom);
    std::lock_guard<std::mutex> guard(m_mutex);
    char szMode[96];
    snprintf(szMode, sizeof(szMode), "fast, %g device minutes per second from ", p_dMinutesPerSecond);
    m_strMode = szMode + formatTime(p_stFrom);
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

double DeviceClock::passSeconds() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dPassSeconds;
}

}  // namespace vtsim
