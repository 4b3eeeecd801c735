#include "HttpService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <microhttpd.h>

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

// One request while it arrives: its headers first, then its body piece by
// piece, refused as soon as it is known to be too large; then its answer,
// made by a worker while the connection waits suspended.
struct Exchange {
    HttpRequest stRequest;
    bool bAnswered = false;  // a response is queued
    bool bDispatched = false;  // handed to a worker
    // Guards bReady and stReply, which the worker fills before it resumes
    // the connection and its poll thread then sends.
    std::mutex mutex;
    bool bReady = false;
    HttpReply stReply;
};

// What a stream's reader, on its connection's poll thread, and the wake
// function, on any thread, share.
struct StreamLink {
    // Guards the fields below. The reader holds it from asking the stream
    // to suspending the connection, and the wake function around the
    // resume, so that news between the two is not lost.
    std::mutex mutex;
    MHD_Connection* pConnection = nullptr;
    bool bSuspended = false;
    bool bGone = false;  // the answer is over; nothing is to be resumed
};

struct StreamState {
    std::shared_ptr<HttpStream> pStream;
    std::shared_ptr<StreamLink> pLink;
    std::string strPending;  // taken from the stream, not yet handed on
    size_t nSent = 0;
    bool bWatched = false;
};

MHD_Result collect(void* p_pFields, MHD_ValueKind, const char* p_pszKey, const char* p_pszValue)
{
    static_cast<HttpFields*>(p_pFields)->emplace_back(p_pszKey, p_pszValue != nullptr ? p_pszValue : "");
    return MHD_YES;
}

void wake(const std::shared_ptr<StreamLink>& p_pLink)
{
    std::lock_guard<std::mutex> guard(p_pLink->mutex);
    if (!p_pLink->bSuspended || p_pLink->bGone)
        return;
    p_pLink->bSuspended = false;
    MHD_resume_connection(p_pLink->pConnection);
}

ssize_t readStream(void* p_pState, uint64_t, char* p_pBuffer, size_t p_nMax)
{
    StreamState& stState = *static_cast<StreamState*>(p_pState);
    try {
        if (!stState.bWatched) {
            stState.bWatched = true;
            std::shared_ptr<StreamLink> pLink = stState.pLink;
            stState.pStream->watch([pLink] { wake(pLink); });
        }
        // A text taken from the stream is handed on whole before the next.
        while (stState.nSent == stState.strPending.size()) {
            stState.strPending.clear();
            stState.nSent = 0;
            std::lock_guard<std::mutex> guard(stState.pLink->mutex);
            if (!stState.pStream->next(stState.strPending))
                return MHD_CONTENT_READER_END_OF_STREAM;
            if (stState.strPending.empty()) {
                stState.pLink->bSuspended = true;
                MHD_suspend_connection(stState.pLink->pConnection);
                return 0;
            }
        }
    } catch (const std::exception&) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    size_t nCount = std::min(p_nMax, stState.strPending.size() - stState.nSent);
    memcpy(p_pBuffer, stState.strPending.data() + stState.nSent, nCount);
    stState.nSent += nCount;
    return static_cast<ssize_t>(nCount);
}

void freeStream(void* p_pState)
{
    auto* pState = static_cast<StreamState*>(p_pState);
    {
        std::lock_guard<std::mutex> guard(pState->pLink->mutex);
        pState->pLink->bGone = true;
    }
    delete pState;
}

}  // namespace

struct HttpService::Impl {
    HttpSetup stSetup;
    int nListen = -1;  // ours until the daemon takes it
    int nPort = 0;
    MHD_Daemon* pDaemon = nullptr;

    // The workers. workMutex guards the queue, the count of requests
    // handed out and not yet resumed, and the stop flags; taken by the
    // poll threads that hand requests out, the workers and the end.
    std::mutex workMutex;
    std::condition_variable workCondition;  // a job, a job done, or the end
    std::deque<std::function<void()>> queJobs;
    size_t nInFlight = 0;
    bool bStopping = false;  // no more jobs are taken
    bool bWorkersEnd = false;
    std::vector<std::thread> vecWorkers;

    void work()
    {
        std::unique_lock<std::mutex> lock(workMutex);
        for (;;) {
            workCondition.wait(lock, [this] { return bWorkersEnd || !queJobs.empty(); });
            if (queJobs.empty())
                return;
            std::function<void()> fnJob = std::move(queJobs.front());
            queJobs.pop_front();
            lock.unlock();
            fnJob();
            lock.lock();
            --nInFlight;
            workCondition.notify_all();
        }
    }

    HttpReply answer(const HttpRequest& p_stRequest) const
    {
        // Nothing may be thrown through the library, which is C.
        try {
            return stSetup.fnAnswer(p_stRequest);
        } catch (const std::exception&) {
            return stSetup.fnRefusal(MHD_HTTP_INTERNAL_SERVER_ERROR);
        }
    }

    MHD_Result send(MHD_Connection* p_pConnection, const HttpReply& p_stReply) const
    {
        MHD_Response* pResponse = nullptr;
        if (p_stReply.pStream) {
            auto* pState = new StreamState{p_stReply.pStream, std::make_shared<StreamLink>(), "", 0, false};
            pState->pLink->pConnection = p_pConnection;
            pResponse =
                MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readStream, pState, freeStream);
            if (pResponse == nullptr)
                delete pState;
        } else {
            pResponse = MHD_create_response_from_buffer(
                p_stReply.strBody.size(), const_cast<char*>(p_stReply.strBody.data()), MHD_RESPMEM_MUST_COPY);
        }
        if (pResponse == nullptr)
            return MHD_NO;
        for (const auto& header : stSetup.vecHeaders)
            MHD_add_response_header(pResponse, header.first.c_str(), header.second.c_str());
        if (!p_stReply.strType.empty())
            MHD_add_response_header(pResponse, MHD_HTTP_HEADER_CONTENT_TYPE, p_stReply.strType.c_str());
        MHD_Result eResult =
            MHD_queue_response(p_pConnection, static_cast<unsigned>(p_stReply.nStatus), pResponse);
        MHD_destroy_response(pResponse);
        return eResult;
    }

    // The request's headers have come: refused at once when there are too
    // many or its body will be too large, so that none of it is read.
    bool refuseAtStart(MHD_Connection* p_pConnection, Exchange& p_stExchange) const
    {
        const HttpLimits& stLimits = stSetup.stLimits;
        if (p_stExchange.stRequest.vecHeaders.size() > stLimits.nHeaderCount)
            return refuse(p_pConnection, p_stExchange, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE);
        // The library cannot answer while a body is coming, so a body of
        // unknown length (chunked) could only be read to its end, however
        // long: it is refused before any of it is read.
        if (p_stExchange.stRequest.hasHeader(MHD_HTTP_HEADER_TRANSFER_ENCODING))
            return refuse(p_pConnection, p_stExchange, MHD_HTTP_LENGTH_REQUIRED);
        std::string strLength = p_stExchange.stRequest.header(MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (!strLength.empty() && strLength.find_first_not_of("0123456789") == std::string::npos &&
            (strLength.size() > 9 || std::stoul(strLength) > stLimits.nBodyBytes))
            return refuse(p_pConnection, p_stExchange, MHD_HTTP_CONTENT_TOO_LARGE);
        return false;
    }

    bool refuse(MHD_Connection* p_pConnection, Exchange& p_stExchange, int p_nStatus) const
    {
        p_stExchange.bAnswered = true;
        send(p_pConnection, stSetup.fnRefusal(p_nStatus));
        return true;
    }

    // A whole request goes to a worker; its connection waits suspended
    // until the answer is made, holding no thread.
    MHD_Result dispatch(MHD_Connection* p_pConnection, Exchange& p_stExchange)
    {
        std::unique_lock<std::mutex> lock(workMutex);
        if (bStopping) {
            lock.unlock();
            refuse(p_pConnection, p_stExchange, MHD_HTTP_SERVICE_UNAVAILABLE);
            return MHD_YES;
        }
        p_stExchange.bDispatched = true;
        ++nInFlight;
        MHD_suspend_connection(p_pConnection);
        Exchange* pExchange = &p_stExchange;
        queJobs.push_back([this, pExchange, p_pConnection] {
            HttpReply stReply = answer(pExchange->stRequest);
            {
                std::lock_guard<std::mutex> guard(pExchange->mutex);
                pExchange->stReply = std::move(stReply);
                pExchange->bReady = true;
            }
            MHD_resume_connection(p_pConnection);
        });
        workCondition.notify_one();
        return MHD_YES;
    }

    static MHD_Result onRequest(void* p_pImpl, MHD_Connection* p_pConnection, const char* p_pszUrl,
                                const char* p_pszMethod, const char*, const char* p_pszUpload,
                                size_t* p_pUploadSize, void** p_ppContext)
    {
        return static_cast<Impl*>(p_pImpl)->handle(p_pConnection, p_pszUrl, p_pszMethod, p_pszUpload,
                                                   p_pUploadSize, p_ppContext);
    }

    MHD_Result handle(MHD_Connection* p_pConnection, const char* p_pszUrl, const char* p_pszMethod,
                      const char* p_pszUpload, size_t* p_pUploadSize, void** p_ppContext)
    {
        auto* pExchange = static_cast<Exchange*>(*p_ppContext);
        if (pExchange == nullptr) {
            pExchange = new Exchange;
            *p_ppContext = pExchange;
            HttpRequest& stRequest = pExchange->stRequest;
            stRequest.strMethod = p_pszMethod;
            stRequest.strPath = p_pszUrl;
            MHD_get_connection_values(p_pConnection, MHD_HEADER_KIND, collect, &stRequest.vecHeaders);
            MHD_get_connection_values(p_pConnection, MHD_GET_ARGUMENT_KIND, collect, &stRequest.vecQuery);
            refuseAtStart(p_pConnection, *pExchange);
            return MHD_YES;
        }
        if (*p_pUploadSize != 0) {
            // The length was checked at the start; the bound holds even so.
            std::string& strBody = pExchange->stRequest.strBody;
            if (strBody.size() + *p_pUploadSize > stSetup.stLimits.nBodyBytes)
                return MHD_NO;
            strBody.append(p_pszUpload, *p_pUploadSize);
            *p_pUploadSize = 0;
            return MHD_YES;
        }
        // Called again after a refusal, once the request has been read.
        if (pExchange->bAnswered)
            return MHD_YES;
        if (!pExchange->bDispatched)
            return dispatch(p_pConnection, *pExchange);
        std::lock_guard<std::mutex> guard(pExchange->mutex);
        if (!pExchange->bReady)
            return MHD_YES;
        pExchange->bAnswered = true;
        return send(p_pConnection, pExchange->stReply);
    }
};

namespace {

void onCompleted(void*, MHD_Connection*, void** p_ppContext, MHD_RequestTerminationCode)
{
    delete static_cast<Exchange*>(*p_ppContext);
    *p_ppContext = nullptr;
}

// The library's own complaints about clients are no news to the person
// at the terminal.
void ignoreLog(void*, const char*, va_list) {}

}  // namespace

HttpService::HttpService(HttpSetup p_stSetup) : m_pImpl(std::make_unique<Impl>())
{
    Impl& impl = *m_pImpl;
    impl.stSetup = std::move(p_stSetup);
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
                  listen(impl.nListen, impl.stSetup.stLimits.nBacklog) == 0 &&
                  getsockname(impl.nListen, reinterpret_cast<sockaddr*>(&stAddress), &nLength) == 0;
    if (!bBound) {
        bool bInUse = errno == EADDRINUSE;
        if (impl.nListen >= 0)
            close(impl.nListen);
        throw std::runtime_error("cannot serve on " + strWhere + (bInUse ? " (is the port in use?)" : ""));
    }
    impl.nPort = ntohs(stAddress.sin_port);
}

void HttpService::start()
{
    Impl& impl = *m_pImpl;
    const HttpLimits& stLimits = impl.stSetup.stLimits;
    for (unsigned i = 0; i < std::max(1u, stLimits.nWorkers); ++i)
        impl.vecWorkers.emplace_back([&impl] { impl.work(); });
    unsigned nFlags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    impl.pDaemon = MHD_start_daemon(
        nFlags, 0, nullptr, nullptr, Impl::onRequest, &impl, MHD_OPTION_EXTERNAL_LOGGER, ignoreLog, nullptr,
        MHD_OPTION_LISTEN_SOCKET, impl.nListen, MHD_OPTION_THREAD_POOL_SIZE,
        std::max(1u, stLimits.nPollThreads), MHD_OPTION_CONNECTION_MEMORY_LIMIT, stLimits.nHeaderBytes,
        MHD_OPTION_CONNECTION_LIMIT, stLimits.nConnections, MHD_OPTION_CONNECTION_TIMEOUT,
        stLimits.nIdleSeconds, MHD_OPTION_NOTIFY_COMPLETED, onCompleted, nullptr, MHD_OPTION_END);
    if (impl.pDaemon == nullptr) {
        stopWorkers();
        throw std::runtime_error("cannot serve on " + impl.stSetup.strAddress + ":" +
                                 std::to_string(impl.nPort));
    }
    // The daemon closes the socket when it stops.
    impl.nListen = -1;
}

void HttpService::stopWorkers()
{
    Impl& impl = *m_pImpl;
    {
        std::lock_guard<std::mutex> guard(impl.workMutex);
        impl.bWorkersEnd = true;
        impl.workCondition.notify_all();
    }
    for (std::thread& objWorker : impl.vecWorkers)
        objWorker.join();
    impl.vecWorkers.clear();
}

HttpService::~HttpService()
{
    Impl& impl = *m_pImpl;
    if (impl.pDaemon != nullptr) {
        // No connection may be suspended when the daemon stops: the
        // requests handed out are answered first, and no more are taken.
        {
            std::unique_lock<std::mutex> lock(impl.workMutex);
            impl.bStopping = true;
            impl.workCondition.wait(lock, [&impl] { return impl.nInFlight == 0; });
        }
        MHD_stop_daemon(impl.pDaemon);
    }
    stopWorkers();
    if (impl.nListen >= 0)
        close(impl.nListen);
}

int HttpService::port() const { return m_pImpl->nPort; }

}  // namespace vtsim
