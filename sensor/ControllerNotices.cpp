// Notifications to the host's video module: stamped under the locks in the
// order the ISP took the values, told once the locks are released, by one
// thread at a time, the latest value of each key (ControllerNotices.h says
// why).

#include "ControllerNotices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#include "ControllerState.h"
#include "IspRecord.h"

/*
 * The notices between their operations and the module, once per process.
 * Its lock is the innermost of the library: held for a few steps at a
 * time, under the controller lock and the scheme table lock or without
 * them, never while the module is called or a report is written.
 */
struct ISensorController::VideoNotices::Board {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t nLastStamp = 0;
    // The operation that stamped each key last.
    std::vector<std::pair<int, uint64_t>> vecLastStamper;
    // Handed over and not yet told, in stamp order: from nFirst on. Its
    // storage stays from one delivery to the next.
    std::vector<Notice> vecPending;
    size_t nFirst = 0;
    // The thread delivering, and how deep in its own callbacks (an
    // operation the module calls from one delivers nested).
    std::thread::id idDeliverer;
    int nDepth = 0;
    // Passes of the sensor thread from their locked part to the end of
    // what they deliver.
    int nPasses = 0;
    // The notification the delivering thread is in, for a report.
    bool bInModule = false;
    int nKeyInModule = 0;
    int nValueInModule = 0;

    uint64_t& lastStamper(int p_nKey)
    {
        for (auto& entry : vecLastStamper)
            if (entry.first == p_nKey)
                return entry.second;
        vecLastStamper.emplace_back(p_nKey, 0);
        return vecLastStamper.back().second;
    }
};

thread_local ISensorController::VideoNotices* ISensorController::VideoNotices::t_pOpen = nullptr;
thread_local ISensorController::VideoNotices* ISensorController::VideoNotices::t_pDelivering = nullptr;

namespace {

// A bound on how long uinit waits for a pass before it says why it waits.
constexpr int kPassWaitReportSeconds = 3;

}  // namespace

ISensorController::VideoNotices::Board& ISensorController::VideoNotices::board()
{
    // Never destroyed: a sensor thread the host did not stop may still
    // deliver while the process exits.
    static Board* s_pBoard = new Board;
    return *s_pBoard;
}

// An exception of the module that no host call can carry: reported, as a
// refusal is, for the handler whose notification it threw on.
void ISensorController::VideoNotices::reportException(const std::exception_ptr& p_pException,
                                                      const VideoCheck& p_stCheck)
{
    const char* szCond = "no exception from the video module";
    try {
        std::rethrow_exception(p_pException);
    } catch (const std::exception& e) {
        sensorAssertFailed(szCond, p_stCheck.file, p_stCheck.fun, p_stCheck.signature, p_stCheck.line, "%s\n",
                           e.what());
    } catch (...) {
        sensorAssertFailed(szCond, p_stCheck.file, p_stCheck.fun, p_stCheck.signature, p_stCheck.line,
                           "unknown exception\n");
    }
}

void ISensorController::VideoNotices::report(const VideoCheck& p_stCheck)
{
    sensorAssertFailed(p_stCheck.cond, p_stCheck.file, p_stCheck.fun, p_stCheck.signature, p_stCheck.line);
}

ISensorController::VideoNotices::VideoNotices(ISensorController& p_objController, bool p_bUndo)
    : m_objController(p_objController), m_bOwner(t_pOpen == nullptr), m_bUndo(p_bUndo)
{
    if (!m_bOwner)
        return;
    static std::atomic<uint64_t> s_nOperations{0};
    m_nOperation = s_nOperations.fetch_add(1, std::memory_order_relaxed) + 1;
    t_pOpen = this;
}

ISensorController::VideoNotices::~VideoNotices() { finish(); }

void ISensorController::VideoNotices::finish()
{
    if (!m_bOwner)
        return;
    deliverAll(false);
    if (t_pOpen == this)
        t_pOpen = nullptr;
    if (m_pException) {
        std::exception_ptr pException = m_pException;
        m_pException = nullptr;
        reportException(pException, m_stExceptionCheck);
    }
}

ISensorController::VideoNotices* ISensorController::VideoNotices::current() { return t_pOpen; }

void ISensorController::VideoNotices::add(int p_nKey, int p_nValue, const VideoCheck& p_stCheck)
{
    Notice stNotice{};
    stNotice.pController = &m_objController;
    stNotice.nOperation = m_nOperation;
    stNotice.nKey = p_nKey;
    stNotice.nValue = p_nValue;
    stNotice.stCheck = p_stCheck;
    if (m_bUndo)
        stNotice.stCheck.bIsResult = false;
    Board& objBoard = board();
    {
        std::lock_guard<std::mutex> guard(objBoard.mutex);
        stNotice.nStamp = ++objBoard.nLastStamp;
        uint64_t& nLast = objBoard.lastStamper(p_nKey);
        stNotice.nOuterOperation = nLast;
        nLast = m_nOperation;
    }
    if (m_vecNotices.empty())
        m_vecNotices.reserve(8);
    m_vecNotices.push_back(stNotice);
}

void ISensorController::VideoNotices::withdrawSince(size_t p_nMark)
{
    if (p_nMark >= m_vecNotices.size())
        return;
    Board& objBoard = board();
    std::lock_guard<std::mutex> guard(objBoard.mutex);
    for (size_t i = m_vecNotices.size(); i-- > p_nMark;) {
        const Notice& stNotice = m_vecNotices[i];
        uint64_t& nLast = objBoard.lastStamper(stNotice.nKey);
        if (nLast == stNotice.nOperation)
            nLast = stNotice.nOuterOperation;
    }
    m_vecNotices.resize(p_nMark);
}

bool ISensorController::VideoNotices::bearsResultSince(size_t p_nMark) const
{
    for (size_t i = p_nMark; i < m_vecNotices.size(); ++i)
        if (m_vecNotices[i].stCheck.bIsResult)
            return true;
    return false;
}

void ISensorController::VideoNotices::undoableSince(size_t p_nMark, const NoticeUndo& p_stUndo)
{
    for (size_t i = p_nMark; i < m_vecNotices.size(); ++i) {
        if (!m_vecNotices[i].stCheck.bIsResult)
            continue;
        m_vecNotices[i].stUndo = p_stUndo;
        m_vecNotices[i].stUndo.nOperation = m_nOperation;
    }
}

bool ISensorController::VideoNotices::stampedLastBy(int p_nKey, uint64_t p_nOperation)
{
    Board& objBoard = board();
    std::lock_guard<std::mutex> guard(objBoard.mutex);
    return objBoard.lastStamper(p_nKey) == p_nOperation;
}

void ISensorController::VideoNotices::rethrow()
{
    if (!m_pException)
        return;
    std::exception_ptr pException = m_pException;
    m_pException = nullptr;
    std::rethrow_exception(pException);
}

int ISensorController::VideoNotices::deliver(int p_nResult)
{
    if (!m_bOwner)
        return p_nResult;
    deliverAll(true);
    rethrow();
    return p_nResult == 0 && m_nRefusedKey != 0 ? -m_nRefusedKey : p_nResult;
}

bool ISensorController::VideoNotices::deliver(bool p_bResult)
{
    if (!m_bOwner)
        return p_bResult;
    deliverAll(true);
    rethrow();
    return p_bResult && m_nRefusedKey == 0;
}

void ISensorController::VideoNotices::deliver()
{
    if (!m_bOwner)
        return;
    deliverAll(false);
    rethrow();
}

int ISensorController::VideoNotices::deliverModuleResult()
{
    if (!m_bOwner)
        return 0;
    deliverAll(true);
    rethrow();
    return m_nModuleResult;
}

/*
 * The operation that stamped p_stNotice learns what the module did, when it
 * is delivering on this thread (itself, or an outer operation whose
 * callback called the one delivering now): the first exception, or the
 * first refusal of a result-bearing notice when it folds refusals into its
 * result. False when it is not there to learn it: the caller reports.
 */
bool ISensorController::VideoNotices::tellOperation(const Notice& p_stNotice, int p_nModuleResult,
                                                    const std::exception_ptr& p_pException)
{
    for (VideoNotices* pScope = t_pDelivering; pScope != nullptr; pScope = pScope->m_pOuterDelivering) {
        if (pScope->m_nOperation != p_stNotice.nOperation)
            continue;
        if (p_pException) {
            if (!pScope->m_pException) {
                pScope->m_pException = p_pException;
                pScope->m_stExceptionCheck = p_stNotice.stCheck;
            }
            return true;
        }
        if (!pScope->m_bFoldResults)
            return false;
        if (pScope->m_nRefusedKey == 0) {
            pScope->m_nRefusedKey = p_stNotice.nKey;
            pScope->m_nModuleResult = p_nModuleResult;
        }
        return true;
    }
    return false;
}

/*
 * Hands this operation's notices to the board and, unless another thread
 * is delivering (which then tells them before its own operation returns),
 * tells the module everything the board holds, in stamp order, also what
 * other threads hand over meanwhile.
 */
void ISensorController::VideoNotices::deliverAll(bool p_bFoldResults)
{
    if (!m_bOwner || m_bDelivered)
        return;
    m_bDelivered = true;
    m_bFoldResults = p_bFoldResults;
    // What the module calls from here on is an operation of its own.
    if (t_pOpen == this)
        t_pOpen = nullptr;

    Board& objBoard = board();
    std::unique_lock<std::mutex> lock(objBoard.mutex);
    if (!m_vecNotices.empty()) {
        std::vector<Notice>& vecPending = objBoard.vecPending;
        if (objBoard.nFirst == vecPending.size()) {
            vecPending.clear();
            objBoard.nFirst = 0;
        }
        // Mostly the pending ones are older than these: merged only when not.
        size_t nBefore = vecPending.size();
        bool bOlder = nBefore == objBoard.nFirst || vecPending.back().nStamp < m_vecNotices.front().nStamp;
        vecPending.insert(vecPending.end(), m_vecNotices.begin(), m_vecNotices.end());
        if (!bOlder)
            std::inplace_merge(vecPending.begin() + static_cast<std::ptrdiff_t>(objBoard.nFirst),
                               vecPending.begin() + static_cast<std::ptrdiff_t>(nBefore), vecPending.end(),
                               [](const Notice& a, const Notice& b) { return a.nStamp < b.nStamp; });
        m_vecNotices.clear();
    }
    std::thread::id idSelf = std::this_thread::get_id();
    if (objBoard.nFirst == objBoard.vecPending.size() ||
        (objBoard.nDepth > 0 && objBoard.idDeliverer != idSelf))
        return;

    // Undone on every way out, an exception of the library included.
    struct Delivering {
        VideoNotices* pScope;
        Board& objBoard;
        std::unique_lock<std::mutex>& lock;
        Delivering(VideoNotices* p_pScope, Board& p_objBoard, std::unique_lock<std::mutex>& p_lock)
            : pScope(p_pScope), objBoard(p_objBoard), lock(p_lock)
        {
            pScope->m_pOuterDelivering = t_pDelivering;
            t_pDelivering = pScope;
            objBoard.idDeliverer = std::this_thread::get_id();
            ++objBoard.nDepth;
        }
        ~Delivering()
        {
            if (!lock.owns_lock())
                lock.lock();
            if (--objBoard.nDepth == 0)
                objBoard.idDeliverer = std::thread::id();
            lock.unlock();
            objBoard.changed.notify_all();
            t_pDelivering = pScope->m_pOuterDelivering;
        }
    } delivering(this, objBoard, lock);

    while (objBoard.nFirst < objBoard.vecPending.size()) {
        Notice stNotice = objBoard.vecPending[objBoard.nFirst++];
        // A later operation set the key since: its value goes out instead.
        if (objBoard.lastStamper(stNotice.nKey) != stNotice.nOperation)
            continue;
        objBoard.bInModule = true;
        objBoard.nKeyInModule = stNotice.nKey;
        objBoard.nValueInModule = stNotice.nValue;
        lock.unlock();

        int nRet = SNS_SUCCESS;
        std::exception_ptr pException;
        try {
            nRet = stNotice.pController->notifyToVideo(stNotice.nKey, stNotice.nValue);
        } catch (...) {
            pException = std::current_exception();
        }
        if (pException) {
            if (!tellOperation(stNotice, 0, pException))
                reportException(pException, stNotice.stCheck);
        } else if (nRet != SNS_SUCCESS) {
            // The operation learns of the refusal before it is undone: the
            // undo delivers nested, and so tells the operation's later
            // notices first, whose refusal must not become the result in
            // place of this earlier one.
            bool bTold = stNotice.stCheck.bIsResult && tellOperation(stNotice, nRet, nullptr);
            if (stNotice.stUndo.bValid)
                stNotice.pController->undoRefusal(stNotice.stUndo);
            if (!bTold)
                report(stNotice.stCheck);
        }

        lock.lock();
        objBoard.bInModule = false;
    }
}

void ISensorController::VideoNotices::passBegins()
{
    Board& objBoard = board();
    std::lock_guard<std::mutex> guard(objBoard.mutex);
    ++objBoard.nPasses;
}

void ISensorController::VideoNotices::passEnds()
{
    Board& objBoard = board();
    {
        std::lock_guard<std::mutex> guard(objBoard.mutex);
        --objBoard.nPasses;
    }
    objBoard.changed.notify_all();
}

void ISensorController::VideoNotices::awaitPassEnd(const char* p_szCaller)
{
    Board& objBoard = board();
    std::unique_lock<std::mutex> lock(objBoard.mutex);
    auto passEnded = [&] { return objBoard.nPasses == 0; };
    if (objBoard.changed.wait_for(lock, std::chrono::seconds(kPassWaitReportSeconds), passEnded))
        return;
    char szWhere[96] = "";
    if (objBoard.bInModule)
        snprintf(szWhere, sizeof(szWhere), ", inside the video module's notifySensorParam(%d, %d)",
                 objBoard.nKeyInModule, objBoard.nValueInModule);
    lock.unlock();
    // Named for the operation that waits: uinit, or the destructor.
    sensorAssertFailed(
        "the sensor thread's pass ends", SNS_SOURCE_FILE, p_szCaller, __PRETTY_FUNCTION__, __LINE__,
        "%s waits %d s for the sensor thread%s: a lock its callback waits for must not be held "
        "across %s; waiting on\n",
        p_szCaller, kPassWaitReportSeconds, szWhere, p_szCaller);
    lock.lock();
    objBoard.changed.wait(lock, passEnded);
}

/*
 * A handler's notification: collected by the operation open on this
 * thread, else (a handler the host called by itself) told at once. The
 * module's result when told at once, 0 when collected (its refusal then
 * counts when it is delivered).
 */
int ISensorController::tellVideo(int p_nKey, int p_nValue, const VideoCheck& p_stCheck)
{
    if (m_pVideoStreamModule.load() == nullptr)
        return 0;
    VideoNotices* pCollector = VideoNotices::current();
    if (pCollector != nullptr) {
        pCollector->add(p_nKey, p_nValue, p_stCheck);
        return 0;
    }
    VideoNotices notices(*this);
    notices.add(p_nKey, p_nValue, p_stCheck);
    return notices.deliverModuleResult();
}

/*
 * The module refused a host's record of the wide dynamic range or the image
 * offset: the ISP is sent the value it held before, through the key's
 * handler (so the module hears it again), and the store gets back its
 * value. Nothing is undone when another operation set the key since, a
 * reset came between, or another scheme is in force now: then what is in
 * force now stands.
 */
void ISensorController::undoRefusal(const NoticeUndo& p_stUndo)
{
    // Declared first: it delivers once the scheme table lock is released.
    VideoNotices notices(*this, true);
    std::lock_guard<std::mutex> schemeLock(schemeTableMutex());
    if (!isRunning() || p_stUndo.nGeneration != ispRecord().generation() || p_stUndo.nScheme != m_nCurScheme)
        return;
    if (!VideoNotices::stampedLastBy(static_cast<int>(p_stUndo.nKey), p_stUndo.nOperation))
        return;
    KeyVal kv{p_stUndo.nKey, p_stUndo.nIspValue};
    applyRecords(&kv, 1, false, false);
    if (p_stUndo.bStored)
        setKeyValToCache(static_cast<u32>(p_stUndo.nScheme), p_stUndo.nKey, p_stUndo.nStoredValue, false);
}
