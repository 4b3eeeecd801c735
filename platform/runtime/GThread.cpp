// The stand-in's GThread on a POSIX thread. The loop checks a stop request
// before every pass; stop() sets it and joins, so it returns only once the
// pass in progress has ended.

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "GThread.h"
#include "ThreadWaits.h"

namespace {

// The system keeps 15 characters of a thread name.
const std::string::size_type THREAD_NAME_MAX = 15;

}  // namespace

struct GThread::State {
    State(const function<int>& p_objBody, const std::string& p_strName, const function<int>& p_objOnStart,
          const function<int>& p_objOnStop)
        : objBody(p_objBody), objOnStart(p_objOnStart), objOnStop(p_objOnStop),
          strName(p_strName.substr(0, THREAD_NAME_MAX))
    {
    }

    function<int> objBody;
    function<int> objOnStart;
    function<int> objOnStop;
    std::string strName;

    // Guards bJoinable and thread; taken by start() and stop() only, never
    // by the running thread, so a joiner may hold it while it waits.
    std::mutex mutex;
    bool bJoinable = false;
    pthread_t thread{};

    std::atomic<bool> bStopRequested{false};
    std::atomic<bool> bEnded{false};
};

namespace {

thread_local const void* t_pCurrentState = nullptr;

void callGuarded(const function<int>& p_objFunction, const std::string& p_strName, bool* p_pFailed)
{
    try {
        p_objFunction();
    } catch (const std::exception& e) {
        std::printf("[runtime] GThread %s: %s, thread ends\n", p_strName.c_str(), e.what());
        std::fflush(stdout);
        *p_pFailed = true;
    } catch (...) {
        std::printf("[runtime] GThread %s: unknown exception, thread ends\n", p_strName.c_str());
        std::fflush(stdout);
        *p_pFailed = true;
    }
}

}  // namespace

void* GThread::run(void* p_pState)
{
    GThread::State* pState = static_cast<GThread::State*>(p_pState);
    t_pCurrentState = pState;
    thread_waits::enterThread(&pState->bStopRequested);
    pthread_setname_np(pthread_self(), pState->strName.c_str());
    bool bFailed = false;
    callGuarded(pState->objOnStart, pState->strName, &bFailed);
    while (!bFailed && !pState->bStopRequested.load(std::memory_order_acquire)) {
        callGuarded(pState->objBody, pState->strName, &bFailed);
    }
    callGuarded(pState->objOnStop, pState->strName, &bFailed);
    pState->bEnded.store(true, std::memory_order_release);
    thread_waits::threadEnded();
    return nullptr;
}

GThread::GThread(function<int> p_objBody, std::string p_strName, function<int> p_objOnStart,
                 function<int> p_objOnStop)
    : m_pState(new State(p_objBody, p_strName, p_objOnStart, p_objOnStop))
{
}

GThread::~GThread()
{
    stop();
    delete m_pState;
}

bool GThread::start()
{
    if (t_pCurrentState == m_pState) {
        return !m_pState->bStopRequested.load();
    }
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    if (m_pState->bJoinable) {
        bool bRunning = !m_pState->bStopRequested.load() && !m_pState->bEnded.load();
        if (bRunning) {
            return true;
        }
        // The loop was asked to end from inside or ended on an exception.
        m_pState->bStopRequested.store(true);
        pthread_join(m_pState->thread, nullptr);
        m_pState->bJoinable = false;
    }
    m_pState->bStopRequested.store(false);
    m_pState->bEnded.store(false);
    thread_waits::threadStarting();
    if (pthread_create(&m_pState->thread, nullptr, &GThread::run, m_pState) != 0) {
        thread_waits::threadEnded();
        std::printf("[runtime] GThread %s: cannot create the thread\n", m_pState->strName.c_str());
        std::fflush(stdout);
        return false;
    }
    m_pState->bJoinable = true;
    return true;
}

bool GThread::stop()
{
    // Joining itself would never return: the loop ends after this pass and
    // the next start() or stop() from outside joins it.
    if (t_pCurrentState == m_pState) {
        m_pState->bStopRequested.store(true, std::memory_order_release);
        return false;
    }
    std::lock_guard<std::mutex> guard(m_pState->mutex);
    m_pState->bStopRequested.store(true, std::memory_order_release);
    thread_waits::stopRequested();
    if (!m_pState->bJoinable) {
        return true;
    }
    pthread_join(m_pState->thread, nullptr);
    m_pState->bJoinable = false;
    return true;
}

int GThread::emptyFun() { return 0; }
