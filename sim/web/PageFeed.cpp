/*
 * Turns changes in the device into events for the pages that listen. The looking thread is the one
 * writer of a numbered snapshot; a poke makes it read the device again, and a snapshot that
 * differs gets the next version and wakes the streams. Each stream then compares that version, and
 * after it the texts, with what it last sent, so streams share the snapshot and keep their own
 * progress. A stream works on the feed's mutex, map and count, so the feed must outlive it.
 */
#include "PageFeed.h"

#include <vector>

namespace vtsim {

class PageFeed::Stream : public HttpStream {
public:
    Stream(PageFeed& p_objFeed, uint64_t p_nIspSeen) : m_objFeed(p_objFeed), m_nIspSeen(p_nIspSeen) {}
    ~Stream() override
    {
        // The count dropped here was raised in subscribe, not in the constructor, so a Stream made
        // any other way would leave m_nListeners one too low.
        std::lock_guard<std::mutex> guard(m_objFeed.m_mutex);
        m_objFeed.m_mapWakes.erase(this);
        --m_objFeed.m_nListeners;
    }

    void watch(std::function<void()> p_fnWake) override
    {
        std::lock_guard<std::mutex> guard(m_objFeed.m_mutex);
        m_objFeed.m_mapWakes[this] = std::move(p_fnWake);
    }

    bool next(std::string& p_strText) override
    {
        Snapshot stSnapshot;
        {
            std::lock_guard<std::mutex> guard(m_objFeed.m_mutex);
            if (m_objFeed.m_bClosed)
                return false;
            // Both versions start at 0, so a stream asked before the first look has nothing to
            // send.
            if (m_objFeed.m_stSnapshot.nVersion <= m_nVersion)
                return quiet(p_strText);
            stSnapshot = m_objFeed.m_stSnapshot;
        }
        m_nVersion = stSnapshot.nVersion;
        // When trouble ends, strError is empty again and differs from the text sent, so the page
        // gets a "trouble" event with empty data.
        p_strText = part("status", stSnapshot.strStatus, m_strStatus) +
                    part("parameters", stSnapshot.strParameters, m_strParameters) +
                    part("schemes", stSnapshot.strSchemes, m_strSchemes) +
                    part("trouble", stSnapshot.strError, m_strError);
        // The log may have grown since the snapshot: if that says 12 and ispText reports 14, the
        // event's id is 14, and a later snapshot of 14 adds no event.
        if (stSnapshot.nIspTotal != m_nIspSeen) {
            uint64_t nTotal = 0;
            std::string strCalls;
            try {
                strCalls = m_objFeed.m_objApi.ispText(m_nIspSeen, nTotal);
            } catch (const std::exception&) {
                // A failed read leaves the seen number where it was, so the same calls are asked
                // for again with the next version.
                nTotal = m_nIspSeen;
            }
            if (nTotal != m_nIspSeen)
                p_strText += "id: " + std::to_string(nTotal) + "\nevent: isp\ndata: " + strCalls + "\n\n";
            m_nIspSeen = nTotal;
        }
        if (p_strText.empty())
            return quiet(p_strText);
        m_objLastSent = std::chrono::steady_clock::now();
        return true;
    }

private:
    // Nothing new: a comment once the page has heard nothing for a while.
    bool quiet(std::string& p_strText)
    {
        auto objNow = std::chrono::steady_clock::now();
        if (objNow - m_objLastSent >= kQuietPeriod) {
            p_strText = ":\n\n";
            m_objLastSent = objNow;
        }
        return true;
    }

    // The event of one part, when it differs from what this page last got.
    static std::string part(const char* p_pszEvent, const std::string& p_strNow, std::string& p_strSent)
    {
        if (p_strNow == p_strSent)
            return "";
        p_strSent = p_strNow;
        // One data line is enough: the texts are JSON dumped without indentation, which holds no
        // raw line break.
        return std::string("event: ") + p_pszEvent + "\ndata: " + p_strNow + "\n\n";
    }

    PageFeed& m_objFeed;
    uint64_t m_nVersion = 0;
    uint64_t m_nIspSeen;
    std::chrono::steady_clock::time_point m_objLastSent = std::chrono::steady_clock::now();
    std::string m_strStatus, m_strParameters, m_strSchemes, m_strError;
};

// The thread starts while the members are being initialised. m_objLooker must stay declared after
// the mutex, the condition and the flags that look uses; m_nChangesId comes later, but look does
// not touch it.
PageFeed::PageFeed(WebApi& p_objApi) : m_objApi(p_objApi), m_objLooker([this] { look(); })
{
    m_nChangesId = m_objApi.changes().listen([this] { poke(); });
}

PageFeed::~PageFeed()
{
    // The listener holds this feed, so it is dropped before anything is torn down. close must
    // precede join, since look returns only once m_bClosed is set.
    m_objApi.changes().forget(m_nChangesId);
    close();
    m_objLooker.join();
}

std::shared_ptr<HttpStream> PageFeed::subscribe(uint64_t p_nIspSeen)
{
    auto pStream = std::make_shared<Stream>(*this, p_nIspSeen);
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_nListeners;
    // Nothing looks at the device while no page listens, so the stored snapshot may be old; the
    // flag makes the thread read at once.
    m_bPoked = true;
    m_objWake.notify_all();
    return pStream;
}

void PageFeed::poke()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bPoked = true;
    m_objWake.notify_all();
}

void PageFeed::close()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bClosed = true;
        m_objWake.notify_all();
    }
    // wakeAll locks the same mutex, which is not recursive, so the block above must have released
    // it.
    wakeAll();
}

void PageFeed::wakeAll()
{
    std::vector<std::function<void()>> vecWakes;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const auto& wake : m_mapWakes)
            vecWakes.push_back(wake.second);
    }
    for (const auto& fnWake : vecWakes)
        fnWake();
}

PageFeed::Snapshot PageFeed::take()
{
    Snapshot stSnapshot;
    try {
        stSnapshot.strStatus = m_objApi.statusText();
        stSnapshot.strParameters = m_objApi.parametersText(false);
        stSnapshot.strSchemes = m_objApi.schemesText();
        stSnapshot.nIspTotal = m_objApi.ispTotal();
    } catch (const std::exception& e) {
        stSnapshot.strError = WebApi::errorBody(e.what());
    }
    return stSnapshot;
}

void PageFeed::look()
{
    auto objLastWake = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bClosed) {
        // No page, nothing to do; with pages, a change, or the end of a
        // quiet period for the comment that keeps their connections.
        if (m_nListeners == 0) {
            m_objWake.wait(lock, [this] { return m_bClosed || m_nListeners > 0; });
            continue;
        }
        // True means the condition held, false that the quiet period ran out. The two tests below
        // sort out closing and the last page leaving, so what remains true is a poke.
        bool bPoked = m_objWake.wait_until(lock, objLastWake + kQuietPeriod,
                                           [this] { return m_bClosed || m_bPoked || m_nListeners == 0; });
        if (m_bClosed)
            break;
        if (m_nListeners == 0)
            continue;
        if (!bPoked) {
            objLastWake = std::chrono::steady_clock::now();
            lock.unlock();
            wakeAll();
            lock.lock();
            continue;
        }
        // Cleared before the device is read: a poke that arrives during take sets it again and
        // causes another look. Several pokes before one look count as one.
        m_bPoked = false;
        lock.unlock();
        Snapshot stSnapshot = take();
        lock.lock();
        // A device that would not tell keeps the page's last picture.
        if (!stSnapshot.strError.empty()) {
            stSnapshot.strStatus = m_stSnapshot.strStatus;
            stSnapshot.strParameters = m_stSnapshot.strParameters;
            stSnapshot.strSchemes = m_stSnapshot.strSchemes;
            stSnapshot.nIspTotal = m_stSnapshot.nIspTotal;
        }
        bool bSame = m_stSnapshot.nVersion != 0 && stSnapshot.strStatus == m_stSnapshot.strStatus &&
                     stSnapshot.strParameters == m_stSnapshot.strParameters &&
                     stSnapshot.strSchemes == m_stSnapshot.strSchemes &&
                     stSnapshot.nIspTotal == m_stSnapshot.nIspTotal &&
                     stSnapshot.strError == m_stSnapshot.strError;
        // objLastWake stays as it is, so pokes that change nothing do not put off the quiet
        // comment.
        if (bSame)
            continue;
        stSnapshot.nVersion = m_stSnapshot.nVersion + 1;
        m_stSnapshot = stSnapshot;
        objLastWake = std::chrono::steady_clock::now();
        lock.unlock();
        wakeAll();
        lock.lock();
    }
}

}  // namespace vtsim
