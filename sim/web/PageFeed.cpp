#include "PageFeed.h"

namespace vtsim {

class PageFeed::Stream : public HttpStream {
public:
    Stream(PageFeed& p_objFeed, uint64_t p_nIspSeen) : m_objFeed(p_objFeed), m_nIspSeen(p_nIspSeen) {}
    ~Stream() override
    {
        std::lock_guard<std::mutex> guard(m_objFeed.m_mutex);
        --m_objFeed.m_nListeners;
    }

    bool next(std::string& p_strText) override
    {
        Snapshot stSnapshot;
        {
            std::unique_lock<std::mutex> lock(m_objFeed.m_mutex);
            bool bNews = m_objFeed.m_objChanged.wait_for(lock, kQuietPeriod, [&] {
                return m_objFeed.m_bClosed || m_objFeed.m_stSnapshot.nVersion > m_nVersion;
            });
            if (m_objFeed.m_bClosed)
                return false;
            if (!bNews) {
                p_strText = ":\n\n";
                return true;
            }
            stSnapshot = m_objFeed.m_stSnapshot;
        }
        m_nVersion = stSnapshot.nVersion;
        p_strText = part("status", stSnapshot.strStatus, m_strStatus) +
                    part("parameters", stSnapshot.strParameters, m_strParameters) +
                    part("schemes", stSnapshot.strSchemes, m_strSchemes) + part("trouble", stSnapshot.strError, m_strError);
        if (stSnapshot.nIspTotal != m_nIspSeen) {
            uint64_t nTotal = 0;
            std::string strCalls;
            try {
                strCalls = m_objFeed.m_objApi.ispText(m_nIspSeen, nTotal);
            } catch (const std::exception&) {
                nTotal = m_nIspSeen;
            }
            if (nTotal != m_nIspSeen)
                p_strText += "id: " + std::to_string(nTotal) + "\nevent: isp\ndata: " + strCalls + "\n\n";
            m_nIspSeen = nTotal;
        }
        // Nothing of it new for this page: a comment keeps the stream going.
        if (p_strText.empty())
            p_strText = ":\n\n";
        return true;
    }

private:
    // The event of one part, when it differs from what this page last got.
    static std::string part(const char* p_pszEvent, const std::string& p_strNow, std::string& p_strSent)
    {
        if (p_strNow == p_strSent)
            return "";
        p_strSent = p_strNow;
        return std::string("event: ") + p_pszEvent + "\ndata: " + p_strNow + "\n\n";
    }

    PageFeed& m_objFeed;
    uint64_t m_nVersion = 0;
    uint64_t m_nIspSeen;
    std::string m_strStatus, m_strParameters, m_strSchemes, m_strError;
};

PageFeed::PageFeed(WebApi& p_objApi) : m_objApi(p_objApi), m_objLooker([this] { look(); }) {}

PageFeed::~PageFeed()
{
    close();
    m_objLooker.join();
}

std::shared_ptr<HttpStream> PageFeed::subscribe(uint64_t p_nIspSeen)
{
    auto pStream = std::make_shared<Stream>(*this, p_nIspSeen);
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_nListeners;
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
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bClosed = true;
    m_objWake.notify_all();
    m_objChanged.notify_all();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bClosed) {
        m_objWake.wait_for(lock, kLookPeriod, [this] { return m_bClosed || m_bPoked; });
        if (m_nListeners == 0) {
            m_objWake.wait(lock, [this] { return m_bClosed || m_nListeners > 0; });
            continue;
        }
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
        stSnapshot.nVersion = m_stSnapshot.nVersion;
        bool bSame = stSnapshot.strStatus == m_stSnapshot.strStatus &&
                     stSnapshot.strParameters == m_stSnapshot.strParameters &&
                     stSnapshot.strSchemes == m_stSnapshot.strSchemes &&
                     stSnapshot.nIspTotal == m_stSnapshot.nIspTotal && stSnapshot.strError == m_stSnapshot.strError;
        if (bSame && stSnapshot.nVersion != 0)
            continue;
        stSnapshot.nVersion = m_stSnapshot.nVersion + 1;
        m_stSnapshot = stSnapshot;
        m_objChanged.notify_all();
    }
}

}  // namespace vtsim
