#pragma once
// What the settings page shows that changes without the page asking (the
// shell of a --serve run, another tab, the clock's switches): pushed to
// every open page as server-sent events instead of being polled for.
//
// While a page listens, one thread waits for the device to say that
// something changed (SimDevice::changes), then reads it (the status, the
// current scheme's values and which of them are unsaved, the day's scheme
// windows, the ISP call count) and wakes the streams when something
// differs; between changes it does nothing. Each stream sends its page the
// parts that changed since it last sent them, so a page that reads slowly
// gets the newest state, never a queue: "status", "parameters", "schemes"
// (the answers of their routes) and "isp" (the calls after those it has,
// with the number of the last as the event's id, which the browser hands
// back when it reconnects). A comment line after kQuietPeriod without news
// keeps the connection open through anything between.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HttpService.h"
#include "WebApi.h"

namespace vtsim {

class PageFeed {
public:
    static constexpr std::chrono::seconds kQuietPeriod{30};

    explicit PageFeed(WebApi& p_objApi);
    // Ends every stream (close) and the looking thread.
    ~PageFeed();
    PageFeed(const PageFeed&) = delete;
    PageFeed& operator=(const PageFeed&) = delete;

    // A page's stream, which has seen the ISP calls up to p_nIspSeen.
    std::shared_ptr<HttpStream> subscribe(uint64_t p_nIspSeen);
    // Every stream ends at its next call, and is woken for it.
    void close();

    class Stream;

private:
    struct Snapshot {
        uint64_t nVersion = 0;  // 0: none made yet
        std::string strStatus;
        std::string strParameters;
        std::string strSchemes;
        uint64_t nIspTotal = 0;
        std::string strError;  // the device's refusal to tell, if any
    };

    // Look now: the device changed.
    void poke();
    void look();
    Snapshot take();
    // Calls every stream's wake function; without the lock, since waking
    // takes the stream's own.
    void wakeAll();

    WebApi& m_objApi;
    // Guards everything below; taken by the looking thread, the streams
    // and the callers of poke, close and subscribe. The device is asked,
    // and the streams woken, without it.
    std::mutex m_mutex;
    std::condition_variable m_objWake;  // a listener came, a change, or closed
    Snapshot m_stSnapshot;
    std::map<const Stream*, std::function<void()>> m_mapWakes;
    int m_nListeners = 0;
    bool m_bPoked = false;
    bool m_bClosed = false;
    std::thread m_objLooker;
    int m_nChangesId = 0;  // the feed's listener of the device's changes
};

}  // namespace vtsim
