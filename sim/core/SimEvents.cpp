/*
 * Turns a notification into a queued event and a wake-up for whoever waits. The event is stamped
 * with device time, queued, handed to the tap and then published, so a listener can already take
 * it. Neither the queue's lock nor the signal's is held while the tap and the listeners run.
 */
#include "SimEvents.h"

#include "KelDeviceTime.h"

namespace vtsim {

int ChangeSignal::listen(Listener p_fnListener)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapListeners[++m_nLastId] = std::make_shared<const Listener>(std::move(p_fnListener));
    return m_nLastId;
}

void ChangeSignal::forget(int p_nId)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_mapListeners.erase(p_nId);
    // The wait releases the mutex, which publishes need to count themselves out. Called from
    // inside a listener it would wait for its own publish, with m_nCalling stuck at 1 or more.
    m_objCalled.wait(lock, [this] { return m_nCalling == 0; });
}

void ChangeSignal::publish()
{
    // Shared ownership keeps a listener alive for this round even if forget() erases it meanwhile.
    std::vector<std::shared_ptr<const Listener>> vecListeners;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_nCount;
        ++m_nCalling;
        for (const auto& listener : m_mapListeners)
            vecListeners.push_back(listener.second);
    }
    // Counted out however the calls end, so that forget never waits for good.
    struct Called {
        ChangeSignal& objSignal;
        ~Called()
        {
            {
                std::lock_guard<std::mutex> guard(objSignal.m_mutex);
                --objSignal.m_nCalling;
            }
            objSignal.m_objCalled.notify_all();
        }
    } stCalled{*this};
    for (const auto& pListener : vecListeners)
        (*pListener)();
}

uint64_t ChangeSignal::count() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nCount;
}

void EventQueue::push(const SimEvent& p_stEvent)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queEvents.push_back(p_stEvent);
    }
    if (m_fnTap)
        m_fnTap(p_stEvent);
    m_objChanges.publish();
}

// Empties the queue, so an event reaches one taker only.
std::vector<SimEvent> EventQueue::take()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<SimEvent> vecEvents(m_queEvents.begin(), m_queEvents.end());
    m_queEvents.clear();
    return vecEvents;
}

int VideoMonitor::notifySensorParam(int p_nKey, int p_nValue)
{
    SimEvent stEvent{SimEvent::Video, KelDeviceTime::getCurrentTime()};
    stEvent.nKey = p_nKey;
    stEvent.nValue = p_nValue;
    m_objQueue.push(stEvent);
    return 0;
}

}  // namespace vtsim
