#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>

#include "RuntimeControl.h"
#include "TavrinTime.h"
#include "ThreadWaits.h"

namespace {

// Set by tests and the simulator to make the waits of scheme threads short.
std::atomic<double> g_dWaitScale{1.0};

}  // namespace

TavrinTime::TavrinTime(long p_nSeconds, long p_nMicroseconds)
    : m_nSeconds(p_nSeconds), m_nMicroseconds(p_nMicroseconds)
{
}

long TavrinTime::getSeconds() const { return m_nSeconds; }
long TavrinTime::getMicroseconds() const { return m_nMicroseconds; }

void TavrinTime::wait(const TavrinTime& p_objSpan)
{
    thread_waits::waitBegins();
    if (thread_waits::heldWait())
        return;
    double dMicroseconds =
        (static_cast<double>(p_objSpan.m_nSeconds) * 1e6 + static_cast<double>(p_objSpan.m_nMicroseconds)) *
        g_dWaitScale.load(std::memory_order_relaxed);
    if (!(dMicroseconds > 0)) {
        return;
    }
    // Far beyond any wait of this system; keeps the conversion in range.
    const double dLongest = 1e15;
    if (dMicroseconds > dLongest) {
        dMicroseconds = dLongest;
    }
    long long nNanoseconds = std::llround(dMicroseconds * 1e3);
    timespec stLeft{};
    stLeft.tv_sec = static_cast<time_t>(nNanoseconds / 1000000000LL);
    stLeft.tv_nsec = static_cast<long>(nNanoseconds % 1000000000LL);
    // A signal handled on this thread must not cut the wait short.
    while (nanosleep(&stLeft, &stLeft) != 0 && errno == EINTR) {
    }
}

void RuntimeControl::setWaitScale(double p_dScale)
{
    g_dWaitScale.store(p_dScale > 0 ? p_dScale : 0.0, std::memory_order_relaxed);
}

double RuntimeControl::getWaitScale() { return g_dWaitScale.load(std::memory_order_relaxed); }
