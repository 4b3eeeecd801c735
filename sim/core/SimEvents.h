#pragma once
// What happens on the simulated camera without being asked for: the sensor
// library telling the host's video module about a value, and a scheme
// switch. Both are queued as they happen, on whichever thread, and taken
// by whoever shows them; and the signal that something changed, which
// those who show the device wait for.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "LocalTimeRecord.h"
#include "VideoStreamModule.h"

namespace vtsim {

// That something changed, told to whoever listens, so that what shows the
// device waits for the next change instead of looking again and again.
// A listener is called on the thread that publishes, outside every lock
// of the signal; it must be quick and must not wait. Once forget()
// returned, it is called no more: forget waits for the publishes under
// way, so its caller must not hold a lock that a listener takes.
class ChangeSignal {
public:
    using Listener = std::function<void()>;
    int listen(Listener p_fnListener);
    void forget(int p_nId);
    void publish();
    // How many changes were published so far.
    uint64_t count() const;

private:
    // Guards the fields below; taken by listen, forget, publish and count.
    mutable std::mutex m_mutex;
    std::condition_variable m_objCalled;  // a publish has called its listeners
    std::map<int, std::shared_ptr<const Listener>> m_mapListeners;
    int m_nLastId = 0;
    uint64_t m_nCount = 0;
    int m_nCalling = 0;  // publishes calling their listeners now
};

struct SimEvent {
    enum Kind { Video, Switch };
    Kind eKind;
    LocalTimeRecord stTime;  // device time when it happened
    int nKey = 0;  // Video: the ISP command the module was told about
    int nValue = 0;
    int nFrom = -1;  // Switch: the scheme before and after
    int nTo = -1;
};

class EventQueue {
public:
    // p_objChanges is told of every event pushed.
    explicit EventQueue(ChangeSignal& p_objChanges) : m_objChanges(p_objChanges) {}
    void push(const SimEvent& p_stEvent);
    std::vector<SimEvent> take();
    // Called with every event as it is pushed, on the thread that pushes it
    // and outside the queue's lock. Set before the events begin.
    void setTap(std::function<void(const SimEvent&)> p_fnTap) { m_fnTap = std::move(p_fnTap); }

private:
    std::mutex m_mutex;  // guards m_queEvents; taken by every thread that reports
    std::deque<SimEvent> m_queEvents;
    std::function<void(const SimEvent&)> m_fnTap;
    ChangeSignal& m_objChanges;
};

// The host's video stream module: accepts every notification and queues it.
class VideoMonitor : public VideoStreamModule {
public:
    explicit VideoMonitor(EventQueue& p_objQueue) : m_objQueue(p_objQueue) {}
    int notifySensorParam(int p_nKey, int p_nValue) override;

private:
    EventQueue& m_objQueue;
};

}  // namespace vtsim
