#pragma once
// The camera's clock as the sensor library sees it (KelDeviceTime), set
// through the runtime stand-in's controls; this machine's clock is never
// touched. Besides the real time, a time the clock runs on from, and a
// frozen time, it can run fast: N device minutes per real second, with the
// sensor thread's one-second passes shortened to match, so that a day of
// scheme switches passes in a few seconds.
//
// A test device's clock is stepped instead: it never follows the machine's
// clock, and the sensor thread makes a pass only when the script waits
// (passSeconds of the script's seconds each, see SimDevice::stepPass),
// each pass moving the clock on by one device second, or by a device
// minute when it runs fast. What the device does is then the same on every
// machine, however fast or loaded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "LocalTimeRecord.h"

namespace vtsim {

class DeviceClock {
public:
    // p_dWaitScale: the pace of the library's waits outside fast mode.
    explicit DeviceClock(double p_dWaitScale);
    ~DeviceClock();
    DeviceClock(const DeviceClock&) = delete;
    DeviceClock& operator=(const DeviceClock&) = delete;

    void useReal();
    void runFrom(const LocalTimeRecord& p_stTime);
    void freezeAt(const LocalTimeRecord& p_stTime);
    // p_dMinutesPerSecond device minutes pass in every real second.
    void runFast(const LocalTimeRecord& p_stFrom, double p_dMinutesPerSecond);

    LocalTimeRecord now() const;
    // "real time", "running from 2026-12-20 12:00:00", "frozen", "fast: ...".
    std::string describe() const;
    // Device seconds per real second as the clock runs now: 1 for real time
    // and a clock running from a time, 0 frozen or stepped, more when fast.
    double rate() const;
    // How long one pass of the sensor thread lasts, in real seconds.
    double passSeconds() const;

    // From now on the clock is stepped, standing at p_stStart, and the sensor
    // thread's waits are held (RuntimeControl::holdThreadWaits).
    void useStepped(const LocalTimeRecord& p_stStart);
    bool stepped() const { return m_bStepped; }
    // A stepped clock moves on by one pass.
    void advancePass();

private:
    void stopTicker();
    void tick();

    const double m_dWaitScale;
    // Guards the mode fields below; taken by the setters, describe and the
    // ticker thread.
    mutable std::mutex m_mutex;
    std::string m_strMode;
    double m_dPassSeconds;
    long long m_nFastStart = 0;  // device seconds at the start of fast mode
    double m_dFastRate = 0;  // device seconds per real second
    std::chrono::steady_clock::time_point m_objFastBegin;

    std::atomic<bool> m_bStepped{false};
    long long m_nStepSeconds = 1;  // device seconds a pass of a stepped clock adds

    std::thread m_objTicker;
    std::condition_variable m_objWake;
    bool m_bTickerStop = false;
};

}  // namespace vtsim
