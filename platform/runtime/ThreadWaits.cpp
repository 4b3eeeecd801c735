// Held waits of GThreads. A release is a new generation: every thread held
// in a wait of an older one goes on with its pass, and the releaser waits
// until each running thread is held again in the new one, that is until
// every pass it let go is over.

#include "ThreadWaits.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "RuntimeControl.h"

namespace {

// Guards every field; taken by the waiting threads, by the controls and by
// GThread's start, stop and loop end. Nothing else is called while it is held.
struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    bool bHeld = false;
    unsigned long long nGeneration = 0;
    int nRunning = 0;  // GThreads started and not yet ended
    int nHeldNow = 0;  // of them, held in a wait of the present generation
};

Holds& holds()
{
    static Holds s_holds;
    return s_holds;
}

thread_local const std::atomic<bool>* t_pStopRequested = nullptr;

// The wait listener; its own lock, taken by the setter and by each wait of
// a GThread around the call.
struct WaitListener {
    std::mutex mutex;
    void (*pfnListener)(void*) = nullptr;
    void* pContext = nullptr;
};

WaitListener& waitListener()
{
    static WaitListener s_listener;
    return s_listener;
}

bool allHeld(const Holds& p_stHolds) { return p_stHolds.nHeldNow >= p_stHolds.nRunning; }

bool waitAllHeld(std::unique_lock<std::mutex>& p_lock, double p_dTimeout)
{
    Holds& stHolds = holds();
    return stHolds.changed.wait_for(p_lock, std::chrono::duration<double>(p_dTimeout),
                                    [&] { return allHeld(stHolds); });
}

}  // namespace

namespace thread_waits {

void threadStarting()
{
    std::lock_guard<std::mutex> guard(holds().mutex);
    ++holds().nRunning;
}

void threadEnded()
{
    Holds& stHolds = holds();
    {
        std::lock_guard<std::mutex> guard(stHolds.mutex);
        --stHolds.nRunning;
    }
    stHolds.changed.notify_all();
}

void enterThread(const std::atomic<bool>* p_pStopRequested) { t_pStopRequested = p_pStopRequested; }

void stopRequested()
{
    // Taking the lock orders this after a waiter's look at its request.
    {
        std::lock_guard<std::mutex> guard(holds().mutex);
    }
    holds().changed.notify_all();
}

bool heldWait()
{
    Holds& stHolds = holds();
    std::unique_lock<std::mutex> lock(stHolds.mutex);
    if (!stHolds.bHeld)
        return false;
    if (t_pStopRequested == nullptr)
        return true;
    const std::atomic<bool>& bStop = *t_pStopRequested;
    unsigned long long nGeneration = stHolds.nGeneration;
    ++stHolds.nHeldNow;
    stHolds.changed.notify_all();
    stHolds.changed.wait(lock, [&] {
        return stHolds.nGeneration != nGeneration || !stHolds.bHeld || bStop.load(std::memory_order_acquire);
    });
    // A release has already stopped counting this wait.
    if (stHolds.nGeneration == nGeneration)
        --stHolds.nHeldNow;
    return true;
}

void waitBegins()
{
    if (t_pStopRequested == nullptr)
        return;
    WaitListener& stListener = waitListener();
    std::lock_guard<std::mutex> guard(stListener.mutex);
    if (stListener.pfnListener != nullptr)
        stListener.pfnListener(stListener.pContext);
}

}  // namespace thread_waits

void RuntimeControl::setWaitListener(void (*p_pfnListener)(void*), void* p_pContext)
{
    WaitListener& stListener = waitListener();
    std::lock_guard<std::mutex> guard(stListener.mutex);
    stListener.pfnListener = p_pfnListener;
    stListener.pContext = p_pContext;
}

void RuntimeControl::holdThreadWaits(bool p_bHold)
{
    Holds& stHolds = holds();
    {
        std::lock_guard<std::mutex> guard(stHolds.mutex);
        stHolds.bHeld = p_bHold;
    }
    stHolds.changed.notify_all();
}

bool RuntimeControl::settleThreads(double p_dTimeout)
{
    std::unique_lock<std::mutex> lock(holds().mutex);
    return waitAllHeld(lock, p_dTimeout);
}

bool RuntimeControl::releaseThreadWaits(double p_dTimeout)
{
    Holds& stHolds = holds();
    std::unique_lock<std::mutex> lock(stHolds.mutex);
    if (!waitAllHeld(lock, p_dTimeout))
        return false;
    ++stHolds.nGeneration;
    stHolds.nHeldNow = 0;
    stHolds.changed.notify_all();
    return waitAllHeld(lock, p_dTimeout);
}
