#include "SimEvents.h"

#include "KelDeviceTime.h"

namespace vtsim {

void EventQueue::push(const SimEvent& p_stEvent)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queEvents.push_back(p_stEvent);
}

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
