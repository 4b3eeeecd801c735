#include "HttpService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace vtsim {

std::string HttpRequest::header(const std::string& p_strName) const
{
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return header.second;
    return "";
}

bool HttpRequest::hasHeader(const std::string& p_strName) const
{
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return true;
    return false;
}

namespace {

using Clock = std::chrono::steady_clock;

// After a refusal the server reads on a little, so that the client gets
// the answer before the close, but no more than this.
constexpr size_t kLingerBytes = 65536;
constexpr std::chrono::seconds kLinger{1};
// What one read takes at most.
constexpr size_t kReadChunk = 16384;
// What a stream is given to send in one turn of the service's thread: a
// client that reads as fast as its stream is made would otherwise keep
// the thread for itself, and every other client and the end would wait.
constexpr size_t kStreamTurnBytes = 65536;

// Where a connection is in its exchange.
enum class Phase {
    Idle,  // between requests: nothing of the next one yet
    Head,  // a request's head is coming
    Body,  // its body is coming
    Answering,  // a worker makes the answer
    Sending,  // the answer goes out
    Streaming,  // a stream's answer goes out as it is made
    Lingering,  // refused: the answer went, what still comes is read and dropped until the close
};

struct Connection {
    uint64_t nId = 0;
    int nFd = -1;
    Phase ePhase = Phase::Idle;
    Clock::time_point objSince;  // when the present phase began
    Clock::time_point objDeadline = Clock::time_point::max();
    uint32_t nInterest = 0;  // the epoll events asked for

    std::string strIn;  // read and not yet taken
    size_t nScanned = 0;  // strIn has no line end before this
    HttpHead stHead;
    HttpRequest stRequest;
    bool bHeadRequest = false;  // HEAD: the answer's headers only
    bool bKeepAlive = true;
    bool bPeerDone = false;  // the client sends no more

    std::string strOut;  // to be written, from nOutAt
    size_t nOutAt = 0;
    bool bCloseAfter = false;  // closed once strOut is written
    size_t nLingered = 0;

    std::shared_ptr<HttpStream> pStream;
    bool bChunked = false;
    bool bWaiting = false;  // the stream gave nothing: asked again when woken
};

// The function a stream calls when it has news: any thread, any time, also
// once the service is gone.
struct Waker {
    std::mutex mutex;  // guards the fields below; taken by the streams' wakes and the service's thread
    int nWakeFd = -1;  // -1 once the service is gone
    std::vector<uint64_t> vecWoken;

    void post(int p_nFd)
    {
        uint64_t nOne = 1;
        ssize_t nWritten = write(p_nFd, &nOne, sizeof(nOne));
        (void)nWritten;  // a full counter wakes the thread as well
    }

    void wake(uint64_t p_nId)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (nWakeFd < 0)
            return;
        vecWoken.push_back(p_nId);
        post(nWakeFd);
    }
};

std::string httpDate()
{
    time_t nNow = time(nullptr);
    tm stTime{};
    gmtime_r(&nNow, &stTime);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char szDate[40];
    snprintf(szDate, sizeof(szDate), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[stTime.tm_wday % 7],
             stTime.tm_mday, kMonths[stTime.tm_mon % 12], stTime.tm_year + 1900, stTime.tm_hour,
             stTime.tm_min, stTime.tm_sec);
    return szDate;
}

std::string hexSize(size_t p_nSize)
{
    char szSize[24];
    snprintf(szSize, sizeof(szSize), "%zx", p_nSize);
    return szSize;
}

}  // namespace

struct HttpService::Impl {
    HttpSetup stSetup;
    HeadLimits stHeadLimits;
    int nListen = -1;
    int nPort = 0;
    int nEpoll = -1;
    int nWakeFd = -1;
    std::shared_ptr<Waker> pWaker = std::make_shared<Waker>();
    std::thread objLoop;
    std::atomic<bool> bStop{false};

    // The connections, and their deadlines in time order; only the
    // service's thread touches them.
    std::map<uint64_t, std::unique_ptr<Connection>> mapConnections;
    std::set<std::pair<Clock::time_point, uint64_t>> setDeadlines;
    uint64_t nLastId = 0;
    unsigned nStreams = 0;
    bool bListenPaused = false;

    // The workers. workMutex guards the jobs, the answers made and the end
    // flag; taken by the service's thread, which hands jobs out and takes
    // the answers, and by the workers.
    struct Job {
        uint64_t nId;
        HttpRequest stRequest;
    };
    struct Done {
        uint64_t nId;
        HttpReply stReply;
    };
    std::mutex workMutex;
    std::condition_variable workCondition;
    std::deque<Job> queJobs;
    std::vector<Done> vecDone;
    bool bWorkersEnd = false;
    std::vector<std::thread> vecWorkers;

    ~Impl()
    {
        for (int nFd : {nListen, nEpoll, nWakeFd})
            if (nFd >= 0)
                close(nFd);
    }

    void work()
    {
        std::unique_lock<std::mutex> lock(workMutex);
        for (;;) {
            workCondition.wait(lock, [this] { return bWorkersEnd || !queJobs.empty(); });
            if (queJobs.empty())
                return;
            Job stJob = std::move(queJobs.front());
            queJobs.pop_front();
            lock.unlock();
            HttpReply stReply = answer(stJob.stRequest);
            lock.lock();
            vecDone.push_back({stJob.nId, std::move(stReply)});
            pWaker->post(nWakeFd);
        }
    }

    HttpReply answer(const HttpRequest& p_stRequest) const
    {
        try {
            return stSetup.fnAnswer(p_stRequest);
        } catch (const std::exception& e) {
            return refusal(500, e.what());
        }
    }

    HttpReply refusal(int p_nStatus, const std::string& p_strWhy) const
    {
        try {
            return stSetup.fnRefusal(p_nStatus, p_strWhy);
        } catch (const std::exception&) {
            return {p_nStatus, "text/plain; charset=utf-8", p_strWhy + "\n", nullptr};
        }
    }

    // --- the connections ------------------------------------------------

    void setDeadline(Connection& p_objConnection, Clock::time_point p_objWhen)
    {
        if (p_objConnection.objDeadline != Clock::time_point::max())
            setDeadlines.erase({p_objConnection.objDeadline, p_objConnection.nId});
        p_objConnection.objDeadline = p_objWhen;
        if (p_objWhen != Clock::time_point::max())
            setDeadlines.insert({p_objWhen, p_objConnection.nId});
    }

    void enterPhase(Connection& p_objConnection, Phase p_ePhase, Clock::time_point p_objDeadline)
    {
        p_objConnection.ePhase = p_ePhase;
        p_objConnection.objSince = Clock::now();
        setDeadline(p_objConnection, p_objDeadline);
    }

    Clock::time_point after(unsigned p_nSeconds) const
    {
        return Clock::now() + std::chrono::seconds(p_nSeconds);
    }

    void interest(Connection& p_objConnection, uint32_t p_nEvents)
    {
        // Once the client sends no more, its end would be reported again and again.
        if (p_objConnection.bPeerDone)
            p_nEvents &= ~(EPOLLIN | EPOLLRDHUP);
        if (p_objConnection.nInterest == p_nEvents)
            return;
        epoll_event stEvent{};
        stEvent.events = p_nEvents;
        stEvent.data.u64 = p_objConnection.nId;
        epoll_ctl(nEpoll, EPOLL_CTL_MOD, p_objConnection.nFd, &stEvent);
        p_objConnection.nInterest = p_nEvents;
    }

    void drop(uint64_t p_nId)
    {
        auto it = mapConnections.find(p_nId);
        if (it == mapConnections.end())
            return;
        Connection& objConnection = *it->second;
        setDeadline(objConnection, Clock::time_point::max());
        if (objConnection.ePhase == Phase::Streaming)
            --nStreams;
        close(objConnection.nFd);
        // The stream is let go here, on this thread, as promised.
        mapConnections.erase(it);
        pauseListening(false);
    }

    // The head of an answer; p_nLength is ignored for a stream.
    std::string headText(const Connection& p_objConnection, const HttpReply& p_stReply, bool p_bStream) const
    {
        std::string strHead = "HTTP/1.1 " + std::to_string(p_stReply.nStatus) + " " +
                              statusReason(p_stReply.nStatus) + "\r\nDate: " + httpDate() + "\r\n";
        if (!p_stReply.strType.empty())
            strHead += "Content-Type: " + p_stReply.strType + "\r\n";
        for (const auto& header : stSetup.vecHeaders)
            strHead += header.first + ": " + header.second + "\r\n";
        if (!p_bStream)
            strHead += "Content-Length: " + std::to_string(p_stReply.strBody.size()) + "\r\n";
        else if (p_objConnection.bChunked)
            strHead += "Transfer-Encoding: chunked\r\n";
        if (p_objConnection.bCloseAfter)
            strHead += "Connection: close\r\n";
        else if (p_objConnection.stHead.nMinor == 0)
            strHead += "Connection: keep-alive\r\n";
        return strHead + "\r\n";
    }

    // An answer of the function or the server, queued and sent.
    void reply(Connection& p_objConnection, const HttpReply& p_stReply)
    {
        if (bStop || !p_objConnection.bKeepAlive || p_objConnection.bPeerDone)
            p_objConnection.bCloseAfter = true;
        if (p_stReply.pStream && !p_objConnection.bHeadRequest) {
            // A stream made while the service stops would never end, and
            // the end would wait for it.
            if (bStop) {
                reply(p_objConnection, refusal(503, "the server is stopping"));
                return;
            }
            if (nStreams >= stSetup.stLimits.nStreams) {
                p_objConnection.bCloseAfter = true;
                reply(p_objConnection,
                      refusal(503, "more than " + std::to_string(stSetup.stLimits.nStreams) +
                                       " event streams are open; close a page and reload this one"));
                return;
            }
            ++nStreams;
            p_objConnection.pStream = p_stReply.pStream;
            // An HTTP/1.0 client reads the stream until the connection closes.
            p_objConnection.bChunked = p_objConnection.stHead.nMinor == 1;
            p_objConnection.bCloseAfter = p_objConnection.bCloseAfter || !p_objConnection.bChunked;
            p_objConnection.strOut += headText(p_objConnection, p_stReply, true);
            enterPhase(p_objConnection, Phase::Streaming, Clock::time_point::max());
            uint64_t nId = p_objConnection.nId;
            std::shared_ptr<Waker> pWakerOf = pWaker;
            try {
                p_objConnection.pStream->watch([pWakerOf, nId] { pWakerOf->wake(nId); });
            } catch (const std::exception&) {
                drop(nId);
                return;
            }
            pump(p_objConnection);
            return;
        }
        p_objConnection.strOut += headText(p_objConnection, p_stReply, false);
        if (!p_objConnection.bHeadRequest)
            p_objConnection.strOut += p_stReply.strBody;
        enterPhase(p_objConnection, Phase::Sending, after(stSetup.stLimits.nIdleSeconds));
        flush(p_objConnection);
    }

    // The server's refusal of a request it has not read whole: the rest
    // of what the client sends is not read.
    void refuse(Connection& p_objConnection, int p_nStatus, const std::string& p_strWhy)
    {
        p_objConnection.bCloseAfter = true;
        p_objConnection.strIn.clear();
        reply(p_objConnection, refusal(p_nStatus, p_strWhy));
    }

    // Writes what is queued; false when the connection is gone.
    bool flush(Connection& p_objConnection)
    {
        uint64_t nId = p_objConnection.nId;
        while (p_objConnection.nOutAt < p_objConnection.strOut.size()) {
            ssize_t nSent = send(p_objConnection.nFd, p_objConnection.strOut.data() + p_objConnection.nOutAt,
                                 p_objConnection.strOut.size() - p_objConnection.nOutAt, MSG_NOSIGNAL);
            if (nSent < 0 && errno == EINTR)
                continue;
            if (nSent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                interest(p_objConnection, (p_objConnection.nInterest & ~EPOLLIN) | EPOLLOUT | EPOLLRDHUP);
                // A stream's text that finds the socket full at once has
                // the client's time start here: nothing else would start it.
                bool bAnswer =
                    p_objConnection.ePhase == Phase::Sending || p_objConnection.ePhase == Phase::Streaming;
                if (bAnswer && p_objConnection.objDeadline == Clock::time_point::max())
                    setDeadline(p_objConnection, after(stSetup.stLimits.nIdleSeconds));
                return true;
            }
            if (nSent <= 0) {
                drop(nId);
                return false;
            }
            p_objConnection.nOutAt += static_cast<size_t>(nSent);
            // Taking the answer at all is progress: the client's time starts again.
            if (p_objConnection.ePhase == Phase::Sending || p_objConnection.ePhase == Phase::Streaming)
                setDeadline(p_objConnection, after(stSetup.stLimits.nIdleSeconds));
        }
        p_objConnection.strOut.clear();
        p_objConnection.nOutAt = 0;
        sent(p_objConnection);
        return mapConnections.count(nId) != 0;
    }

    // Everything queued is written.
    void sent(Connection& p_objConnection)
    {
        // A stream asks for more in pump, which flushed.
        if (p_objConnection.ePhase == Phase::Streaming) {
            setDeadline(p_objConnection, Clock::time_point::max());
            interest(p_objConnection, EPOLLRDHUP);
            return;
        }
        if (p_objConnection.ePhase == Phase::Body) {
            // "100 Continue" is out: the body may come.
            interest(p_objConnection, EPOLLIN | EPOLLRDHUP);
            return;
        }
        if (p_objConnection.ePhase != Phase::Sending)
            return;
        if (p_objConnection.bCloseAfter) {
            if (bStop || p_objConnection.bPeerDone) {
                drop(p_objConnection.nId);
                return;
            }
            // The client may still be sending what was refused: it gets the
            // answer before the close, not a reset in its place.
            shutdown(p_objConnection.nFd, SHUT_WR);
            enterPhase(p_objConnection, Phase::Lingering, Clock::now() + kLinger);
            interest(p_objConnection, EPOLLIN | EPOLLRDHUP);
            return;
        }
        enterPhase(p_objConnection, Phase::Idle, after(stSetup.stLimits.nIdleSeconds));
        interest(p_objConnection, EPOLLIN | EPOLLRDHUP);
        progress(p_objConnection);
    }

    // A stream's next texts, for as long as the connection takes them and
    // its turn lasts.
    void pump(Connection& p_objConnection)
    {
        uint64_t nId = p_objConnection.nId;
        size_t nTurn = 0;
        for (;;) {
            if (!p_objConnection.strOut.empty()) {
                if (!flush(p_objConnection))
                    return;
                // The rest goes once the connection takes it (EPOLLOUT).
                if (!p_objConnection.strOut.empty())
                    return;
            }
            if (!p_objConnection.pStream) {
                drop(nId);
                return;
            }
            // Its turn is over: the others' events come first, and the
            // stream goes on once the connection is found writable again.
            if (nTurn >= kStreamTurnBytes) {
                interest(p_objConnection, EPOLLOUT | EPOLLRDHUP);
                // A client that took the turn may take no more: the socket
                // is then never found writable, and its time must run.
                setDeadline(p_objConnection, after(stSetup.stLimits.nIdleSeconds));
                return;
            }
            std::string strText;
            bool bMore = false;
            try {
                bMore = p_objConnection.pStream->next(strText);
            } catch (const std::exception&) {
                drop(nId);
                return;
            }
            if (!bMore) {
                p_objConnection.pStream.reset();
                if (p_objConnection.bChunked)
                    p_objConnection.strOut += "0\r\n\r\n";
                continue;
            }
            if (strText.empty()) {
                p_objConnection.bWaiting = true;
                interest(p_objConnection, EPOLLRDHUP);
                return;
            }
            nTurn += strText.size();
            p_objConnection.strOut +=
                p_objConnection.bChunked ? hexSize(strText.size()) + "\r\n" + strText + "\r\n" : strText;
        }
    }

    // Reads what the client sent; false when the connection is gone.
    bool readIn(Connection& p_objConnection)
    {
        const HttpLimits& stLimits = stSetup.stLimits;
        // Enough for a whole request; a client that sends more before it is
        // answered waits.
        size_t nRoom = stLimits.nHeaderBytes + stLimits.nBodyBytes + 1;
        for (;;) {
            char szBuffer[kReadChunk];
            size_t nWant = sizeof(szBuffer);
            if (p_objConnection.ePhase != Phase::Lingering) {
                if (p_objConnection.strIn.size() >= nRoom) {
                    interest(p_objConnection, p_objConnection.nInterest & ~EPOLLIN);
                    return true;
                }
                nWant = std::min(nWant, nRoom - p_objConnection.strIn.size());
            }
            ssize_t nRead = recv(p_objConnection.nFd, szBuffer, nWant, 0);
            if (nRead < 0 && errno == EINTR)
                continue;
            if (nRead < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (nRead <= 0) {
                // A client gone in the middle of a request has nothing to be answered.
                Phase ePhase = p_objConnection.ePhase;
                if (nRead < 0 || ePhase == Phase::Idle || ePhase == Phase::Head || ePhase == Phase::Body ||
                    ePhase == Phase::Lingering || ePhase == Phase::Streaming) {
                    drop(p_objConnection.nId);
                    return false;
                }
                p_objConnection.bPeerDone = true;
                interest(p_objConnection, p_objConnection.nInterest & ~(EPOLLIN | EPOLLRDHUP));
                return true;
            }
            if (p_objConnection.ePhase == Phase::Lingering) {
                p_objConnection.nLingered += static_cast<size_t>(nRead);
                if (p_objConnection.nLingered > kLingerBytes) {
                    drop(p_objConnection.nId);
                    return false;
                }
                continue;
            }
            p_objConnection.strIn.append(szBuffer, static_cast<size_t>(nRead));
        }
    }

    // Takes the requests that have come, one at a time.
    void progress(Connection& p_objConnection)
    {
        const HttpLimits& stLimits = stSetup.stLimits;
        for (;;) {
            Phase ePhase = p_objConnection.ePhase;
            if (ePhase == Phase::Idle) {
                if (p_objConnection.strIn.empty())
                    return;
                if (bStop) {
                    refuse(p_objConnection, 503, "the server is stopping");
                    return;
                }
                enterPhase(p_objConnection, Phase::Head, after(stLimits.nRequestSeconds));
                ePhase = Phase::Head;
                // The first bytes are looked at at once: a request that can
                // never be read is refused without waiting for its line end.
                p_objConnection.nScanned = std::string::npos;
            }
            if (ePhase == Phase::Head) {
                const std::string& strIn = p_objConnection.strIn;
                bool bFirstLook = p_objConnection.nScanned == std::string::npos;
                size_t nFrom = bFirstLook ? 0 : p_objConnection.nScanned;
                // Read again only once another line has ended, or the head is full.
                if (!bFirstLook && strIn.find('\n', nFrom) == std::string::npos &&
                    strIn.size() < stLimits.nHeaderBytes) {
                    p_objConnection.nScanned = strIn.size();
                    return;
                }
                p_objConnection.nScanned = strIn.size();
                HeadRead stRead = readHead(strIn.data(), strIn.size(), stHeadLimits, p_objConnection.stHead);
                if (stRead.eResult == HeadRead::Incomplete)
                    return;
                if (stRead.eResult == HeadRead::Refused) {
                    refuse(p_objConnection, stRead.nStatus, stRead.strWhy);
                    return;
                }
                HttpHead& stHead = p_objConnection.stHead;
                p_objConnection.strIn.erase(0, stRead.nBytes);
                p_objConnection.bKeepAlive = stHead.bKeepAlive;
                p_objConnection.bHeadRequest = stHead.strMethod == "HEAD";
                HttpRequest& stRequest = p_objConnection.stRequest;
                stRequest = HttpRequest();
                stRequest.strMethod = stHead.strMethod;
                stRequest.strPath = stHead.strPath;
                stRequest.vecQuery = stHead.vecQuery;
                stRequest.vecHeaders = stHead.vecHeaders;
                p_objConnection.ePhase = Phase::Body;
                if (stHead.bContinue) {
                    p_objConnection.strOut += "HTTP/1.1 100 Continue\r\n\r\n";
                    if (!flush(p_objConnection))
                        return;
                }
                ePhase = Phase::Body;
            }
            if (ePhase != Phase::Body)
                return;
            size_t nBody = p_objConnection.stHead.nBodyBytes;
            if (p_objConnection.strIn.size() < nBody)
                return;
            p_objConnection.stRequest.strBody = p_objConnection.strIn.substr(0, nBody);
            p_objConnection.strIn.erase(0, nBody);
            dispatch(p_objConnection);
            return;
        }
    }

    // A whole request goes to a worker; its connection waits without a thread.
    void dispatch(Connection& p_objConnection)
    {
        enterPhase(p_objConnection, Phase::Answering, Clock::time_point::max());
        interest(p_objConnection, EPOLLRDHUP);
        std::lock_guard<std::mutex> guard(workMutex);
        queJobs.push_back({p_objConnection.nId, std::move(p_objConnection.stRequest)});
        workCondition.notify_one();
    }

    // --- events ---------------------------------------------------------

    void accept()
    {
        for (;;) {
            int nFd = accept4(nListen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (nFd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors: a waiting connection makes room, or the
                // next one is taken once one closes.
                if ((errno == EMFILE || errno == ENFILE) && !makeRoom())
                    pauseListening(true);
                else if (errno == EMFILE || errno == ENFILE)
                    continue;
                return;
            }
            if (mapConnections.size() >= stSetup.stLimits.nConnections && !makeRoom()) {
                // Told at once, as far as the socket takes it without waiting.
                Connection objRefused;
                objRefused.bCloseAfter = true;
                HttpReply stReply = refusal(503, "all " + std::to_string(stSetup.stLimits.nConnections) +
                                                     " connections are busy; try again");
                std::string strText = headText(objRefused, stReply, false) + stReply.strBody;
                ssize_t nSent = send(nFd, strText.data(), strText.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                (void)nSent;
                close(nFd);
                continue;
            }
            // An answer goes out whole as soon as it is written.
            int nOn = 1;
            setsockopt(nFd, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
            auto pConnection = std::make_unique<Connection>();
            pConnection->nId = ++nLastId;
            pConnection->nFd = nFd;
            epoll_event stEvent{};
            stEvent.events = EPOLLIN | EPOLLRDHUP;
            stEvent.data.u64 = pConnection->nId;
            if (epoll_ctl(nEpoll, EPOLL_CTL_ADD, nFd, &stEvent) != 0) {
                close(nFd);
                continue;
            }
            pConnection->nInterest = stEvent.events;
            Connection& objConnection = *pConnection;
            mapConnections[pConnection->nId] = std::move(pConnection);
            enterPhase(objConnection, Phase::Idle, after(stSetup.stLimits.nIdleSeconds));
        }
    }

    void pauseListening(bool p_bPause)
    {
        if (p_bPause == bListenPaused || nListen < 0)
            return;
        bListenPaused = p_bPause;
        epoll_event stListen{};
        stListen.events = EPOLLIN;
        stListen.data.u64 = UINT64_MAX;
        epoll_ctl(nEpoll, p_bPause ? EPOLL_CTL_DEL : EPOLL_CTL_ADD, nListen, &stListen);
    }

    // Closes the connection that has waited longest between requests or for
    // its request, if any; false when every one is being answered.
    bool makeRoom()
    {
        Connection* pOldest = nullptr;
        for (auto& connection : mapConnections) {
            Connection& objConnection = *connection.second;
            bool bWaits = objConnection.ePhase == Phase::Idle || objConnection.ePhase == Phase::Head ||
                          objConnection.ePhase == Phase::Body || objConnection.ePhase == Phase::Lingering;
            if (bWaits && (pOldest == nullptr || objConnection.objSince < pOldest->objSince))
                pOldest = &objConnection;
        }
        if (pOldest == nullptr)
            return false;
        if (pOldest->ePhase == Phase::Head || pOldest->ePhase == Phase::Body)
            tellAndDrop(*pOldest, 503,
                        "the server is full, and this request had waited longest to come whole");
        else
            drop(pOldest->nId);
        return true;
    }

    // A refusal written as far as the socket takes it at once, then the close.
    void tellAndDrop(Connection& p_objConnection, int p_nStatus, const std::string& p_strWhy)
    {
        p_objConnection.bCloseAfter = true;
        HttpReply stReply = refusal(p_nStatus, p_strWhy);
        std::string strText = headText(p_objConnection, stReply, false) + stReply.strBody;
        ssize_t nSent =
            send(p_objConnection.nFd, strText.data(), strText.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)nSent;
        drop(p_objConnection.nId);
    }

    void onEvents(uint64_t p_nId, uint32_t p_nEvents)
    {
        auto it = mapConnections.find(p_nId);
        if (it == mapConnections.end())
            return;
        Connection& objConnection = *it->second;
        // Neither way open any more: nothing can be told.
        if (p_nEvents & (EPOLLERR | EPOLLHUP)) {
            drop(p_nId);
            return;
        }
        if (p_nEvents & EPOLLOUT) {
            if (objConnection.ePhase == Phase::Streaming) {
                pump(objConnection);
                return;
            }
            if (!flush(objConnection))
                return;
        }
        if ((p_nEvents & (EPOLLIN | EPOLLRDHUP)) && (objConnection.nInterest & EPOLLIN)) {
            if (!readIn(objConnection))
                return;
            progress(objConnection);
            return;
        }
        // The client sends no more: an answer being made or sent still goes
        // out; a stream has lost its reader.
        if ((p_nEvents & EPOLLRDHUP) && (objConnection.nInterest & EPOLLRDHUP)) {
            if (objConnection.ePhase == Phase::Answering || objConnection.ePhase == Phase::Sending) {
                objConnection.bPeerDone = true;
                objConnection.bCloseAfter = true;
                interest(objConnection, objConnection.nInterest);
            } else {
                drop(p_nId);
            }
        }
    }

    void onExpired(uint64_t p_nId)
    {
        auto it = mapConnections.find(p_nId);
        if (it == mapConnections.end())
            return;
        Connection& objConnection = *it->second;
        objConnection.objDeadline = Clock::time_point::max();
        if (objConnection.ePhase == Phase::Head || objConnection.ePhase == Phase::Body) {
            tellAndDrop(objConnection, 408,
                        "the request did not come whole within " +
                            std::to_string(stSetup.stLimits.nRequestSeconds) + " s");
            return;
        }
        // A client that took nothing of its answer or stream is reset: a
        // plain close would queue its end behind the megabytes it did not
        // take, so that it learnt of it only after reading them, and the
        // system would go on offering them to a client who does not read.
        if (objConnection.ePhase == Phase::Sending || objConnection.ePhase == Phase::Streaming) {
            linger stAbort{1, 0};
            setsockopt(objConnection.nFd, SOL_SOCKET, SO_LINGER, &stAbort, sizeof(stAbort));
        }
        drop(p_nId);
    }

    void onWake()
    {
        uint64_t nCount = 0;
        ssize_t nRead = read(nWakeFd, &nCount, sizeof(nCount));
        (void)nRead;
        std::vector<Done> vecAnswers;
        {
            std::lock_guard<std::mutex> guard(workMutex);
            vecAnswers.swap(vecDone);
        }
        for (Done& stDone : vecAnswers) {
            auto it = mapConnections.find(stDone.nId);
            if (it == mapConnections.end() || it->second->ePhase != Phase::Answering)
                continue;
            Connection& objConnection = *it->second;
            interest(objConnection, EPOLLRDHUP);
            reply(objConnection, stDone.stReply);
        }
        std::vector<uint64_t> vecWoken;
        {
            std::lock_guard<std::mutex> guard(pWaker->mutex);
            vecWoken.swap(pWaker->vecWoken);
        }
        for (uint64_t nId : vecWoken) {
            auto it = mapConnections.find(nId);
            if (it == mapConnections.end() || it->second->ePhase != Phase::Streaming || !it->second->bWaiting)
                continue;
            it->second->bWaiting = false;
            pump(*it->second);
        }
    }

    // Everything that only waits is closed; the answers being made are
    // sent when they come, and then the loop ends.
    void beginStop()
    {
        pauseListening(true);
        close(nListen);
        nListen = -1;
        std::vector<uint64_t> vecIds;
        for (const auto& connection : mapConnections)
            vecIds.push_back(connection.first);
        for (uint64_t nId : vecIds) {
            Connection& objConnection = *mapConnections.at(nId);
            if (objConnection.ePhase == Phase::Answering || objConnection.ePhase == Phase::Sending)
                objConnection.bCloseAfter = true;
            else if (objConnection.ePhase == Phase::Head || objConnection.ePhase == Phase::Body)
                tellAndDrop(objConnection, 503, "the server is stopping");
            else
                drop(nId);
        }
    }

    void loop()
    {
        bool bStopping = false;
        for (;;) {
            if (bStop && !bStopping) {
                bStopping = true;
                beginStop();
            }
            if (bStopping && mapConnections.empty())
                return;
            int nTimeout = -1;
            if (!setDeadlines.empty()) {
                auto objWait = setDeadlines.begin()->first - Clock::now();
                nTimeout = static_cast<int>(
                    std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(objWait).count()));
            }
            epoll_event vecEvents[64];
            int nReady = epoll_wait(nEpoll, vecEvents, 64, nTimeout);
            for (int i = 0; i < nReady; ++i) {
                uint64_t nId = vecEvents[i].data.u64;
                if (nId == 0)
                    onWake();
                else if (nId == UINT64_MAX)
                    accept();
                else
                    onEvents(nId, vecEvents[i].events);
            }
            auto objNow = Clock::now();
            while (!setDeadlines.empty() && setDeadlines.begin()->first <= objNow) {
                uint64_t nId = setDeadlines.begin()->second;
                setDeadlines.erase(setDeadlines.begin());
                onExpired(nId);
            }
        }
    }
};

HttpService::HttpService(HttpSetup p_stSetup) : m_pImpl(std::make_unique<Impl>())
{
    Impl& impl = *m_pImpl;
    impl.stSetup = std::move(p_stSetup);
    const HttpLimits& stLimits = impl.stSetup.stLimits;
    impl.stHeadLimits = {stLimits.nHeaderBytes, stLimits.nHeaderCount, stLimits.nQueryCount,
                         stLimits.nBodyBytes};
    const std::string& strAddress = impl.stSetup.strAddress;
    std::string strWhere = strAddress + ":" + std::to_string(impl.stSetup.nPort);
    sockaddr_in stAddress{};
    stAddress.sin_family = AF_INET;
    stAddress.sin_port = htons(static_cast<uint16_t>(impl.stSetup.nPort));
    if (impl.stSetup.nPort < 0 || impl.stSetup.nPort > 65535 ||
        inet_pton(AF_INET, strAddress.c_str(), &stAddress.sin_addr) != 1)
        throw std::runtime_error("cannot serve on " + strWhere);
    impl.nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int nOn = 1;
    socklen_t nLength = sizeof(stAddress);
    bool bBound = impl.nListen >= 0 &&
                  setsockopt(impl.nListen, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn)) == 0 &&
                  bind(impl.nListen, reinterpret_cast<sockaddr*>(&stAddress), sizeof(stAddress)) == 0 &&
                  listen(impl.nListen, stLimits.nBacklog) == 0 &&
                  getsockname(impl.nListen, reinterpret_cast<sockaddr*>(&stAddress), &nLength) == 0;
    if (!bBound) {
        bool bInUse = errno == EADDRINUSE;
        throw std::runtime_error("cannot serve on " + strWhere + (bInUse ? " (is the port in use?)" : ""));
    }
    impl.nPort = ntohs(stAddress.sin_port);
}

void HttpService::start()
{
    Impl& impl = *m_pImpl;
    impl.nEpoll = epoll_create1(EPOLL_CLOEXEC);
    impl.nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::string strWhere = impl.stSetup.strAddress + ":" + std::to_string(impl.nPort);
    if (impl.nEpoll < 0 || impl.nWakeFd < 0)
        throw std::runtime_error("cannot serve on " + strWhere + ": " + strerror(errno));
    epoll_event stWake{};
    stWake.events = EPOLLIN;
    stWake.data.u64 = 0;
    epoll_event stListen{};
    stListen.events = EPOLLIN;
    stListen.data.u64 = UINT64_MAX;
    if (epoll_ctl(impl.nEpoll, EPOLL_CTL_ADD, impl.nWakeFd, &stWake) != 0 ||
        epoll_ctl(impl.nEpoll, EPOLL_CTL_ADD, impl.nListen, &stListen) != 0)
        throw std::runtime_error("cannot serve on " + strWhere + ": " + strerror(errno));
    {
        std::lock_guard<std::mutex> guard(impl.pWaker->mutex);
        impl.pWaker->nWakeFd = impl.nWakeFd;
    }
    for (unsigned i = 0; i < std::max(1u, impl.stSetup.stLimits.nWorkers); ++i)
        impl.vecWorkers.emplace_back([&impl] { impl.work(); });
    impl.objLoop = std::thread([&impl] { impl.loop(); });
}

HttpService::~HttpService()
{
    Impl& impl = *m_pImpl;
    if (impl.objLoop.joinable()) {
        impl.bStop = true;
        impl.pWaker->post(impl.nWakeFd);
        impl.objLoop.join();
    }
    {
        std::lock_guard<std::mutex> guard(impl.workMutex);
        impl.bWorkersEnd = true;
        impl.workCondition.notify_all();
    }
    for (std::thread& objWorker : impl.vecWorkers)
        objWorker.join();
    // A stream that wakes from now on wakes nothing.
    std::lock_guard<std::mutex> guard(impl.pWaker->mutex);
    impl.pWaker->nWakeFd = -1;
}

int HttpService::port() const { return m_pImpl->nPort; }

}  // namespace vtsim
