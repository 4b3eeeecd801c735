#pragma once
// Threads around the controller: two schemes that share the day, a host
// video module with a lock of its own that may call the controller back, a
// device clock that keeps moving the selected scheme, and a bound on how
// long a piece of code may take, so that a deadlock fails the test instead
// of hanging it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"

namespace vt {

// Scheme 0 holds the morning with the factory values, scheme 1 the
// afternoon with the values given; the device clock is set to 06:00.
inline void layMorningAndAfternoon(const std::vector<KeyVal>& p_vecAfternoonValues)
{
    std::vector<KeyVal> vecAfternoon = tinyScheme(1, 12, 0, 24, 0);
    for (const KeyVal& kv : p_vecAfternoonValues)
        setValue(vecAfternoon, kv.key, kv.value);
    writeScheme(schemeFile(0), tinyScheme(1, 0, 0, 12, 0));
    writeScheme(schemeFile(1), vecAfternoon);
    writeVersion(8);
    RuntimeControl::setDeviceTimeFixed(clockAt(6, 0));
}

// Runs p_fnBody and returns once it has ended. A body still running after
// p_dSeconds is deadlocked: nothing can end its threads, so the test
// program ends there with a message.
inline void endsWithin(double p_dSeconds, const char* p_szWhat, const std::function<void()>& p_fnBody)
{
    std::packaged_task<void()> task(p_fnBody);
    std::future<void> done = task.get_future();
    std::thread objRunner(std::move(task));
    if (done.wait_for(std::chrono::duration<double>(p_dSeconds)) != std::future_status::ready) {
        fprintf(stderr, "%s did not end within %.0f s: deadlock\n", p_szWhat, p_dSeconds);
        fflush(nullptr);
        std::_Exit(1);
    }
    objRunner.join();
    done.get();  // an exception of the body goes on to the test
}

// A host video module guarding itself with its own mutex. Every
// notification is recorded under that mutex; then a callback set by the
// test may call the controller. It runs after the mutex is released, as it
// must in a module: an operation it calls may tell the module again, on
// this very thread.
class LockedVideo : public VideoStreamModule {
public:
    using Callback = std::function<int(int p_nKey, int p_nValue)>;

    int notifySensorParam(int p_nKey, int p_nValue) override
    {
        ++m_nArrivals;
        Callback fnCallback;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_vecCalls.emplace_back(p_nKey, p_nValue);
            fnCallback = m_fnCallback;
            ++m_nRunning;
        }
        struct Done {
            LockedVideo* pVideo;
            ~Done() { --pVideo->m_nRunning; }
        } done{this};
        return fnCallback ? fnCallback(p_nKey, p_nValue) : 0;
    }
    // Returns once no earlier callback runs any more, so that what the test
    // lent the old one may go.
    void setCallback(Callback p_fnCallback)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_fnCallback = std::move(p_fnCallback);
        }
        while (m_nRunning.load() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::pair<int, int>> calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_vecCalls;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_vecCalls.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_vecCalls.clear();
    }
    // The module's own lock, as a video thread of the host takes it.
    std::mutex& mutex() { return m_mutex; }
    // Notifications that came in, also those still waiting for the lock.
    int arrivals() const { return m_nArrivals.load(); }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_vecCalls;
    Callback m_fnCallback;
    std::atomic<int> m_nRunning{0};
    std::atomic<int> m_nArrivals{0};
};

// Moves the device clock between two times of day every p_nMicros, so the
// sensor thread selects another scheme at nearly every pass.
class ClockFlipper {
public:
    ClockFlipper(int p_nHourA, int p_nHourB, int p_nMicros)
        : m_objThread([this, p_nHourA, p_nHourB, p_nMicros] {
              for (bool bA = true; !m_bStop.load(); bA = !bA) {
                  RuntimeControl::setDeviceTimeFixed(clockAt(bA ? p_nHourA : p_nHourB, 0));
                  std::this_thread::sleep_for(std::chrono::microseconds(p_nMicros));
              }
          })
    {
    }
    ~ClockFlipper() { stop(); }
    void stop()
    {
        m_bStop.store(true);
        if (m_objThread.joinable())
            m_objThread.join();
    }

private:
    std::atomic<bool> m_bStop{false};
    std::thread m_objThread;
};

}  // namespace vt
