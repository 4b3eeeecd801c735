/*
 * Carries camera events from the threads that report them to whoever takes them. VideoMonitor
 * stamps a notification with device time and pushes it; the queue stores it, notes the key's last
 * value and calls the tap.
 */
#include "SimEvents.h"

#include "KelDeviceTime.h"

namespace vtsim {

void EventQueue::push(const SimEvent& p_stEvent)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_queEvents.push_back(p_stEvent);
        if (p_stEvent.eKind == SimEvent::Video)
            m_mapLastVideo[p_stEvent.nKey] = p_stEvent.nValue;
    }
    if (m_fnTap)
        m_fnTap(p_stEvent);
}

bool EventQueue::lastVideo(int p_nKey, int& p_nValue)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_mapLastVideo.find(p_nKey);
    if (it == m_mapLastVideo.end())
        return false;
    p_nValue = it->second;
    return true;
}

std::vector<SimEvent> EventQueue::take()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<SimEvent> vecEvents(m_queEvents.begin(), m_queEvents.end());
    // Only the queue is emptied; m_mapLastVideo stays, so lastVideo still answers after the events
    // are taken.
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
