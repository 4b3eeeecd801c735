#pragma once
// Telling the host's video module what the ISP took, with no lock of the
// library held while the module is called.
//
// What holds. Once the operations under way have returned, the value the
// module was last told for each key is the value the ISP holds. For one
// key the module is never told an older value after a newer one. A
// refusal or an exception of one notification loses none of the others.
//
// The design, and why:
//
// - Stamped in ISP order. A handler's notification is stamped with the
//   next number of one count of the process while its operation holds the
//   scheme table lock, beside its ISP call, so the numbers follow the order
//   in which the ISP took the values. Per key the board below also keeps
//   the operation that stamped it last.
//
// - Told after the locks, the key's latest value. An operation keeps its
//   notices to itself until its locks are released; a notice whose ISP call
//   failed is withdrawn before (the module hears only what the ISP took).
//   Then they go out in stamp order. A notice of an operation whose key a
//   later operation has stamped since is dropped: the later value is the
//   one the ISP holds, and it is on its way. Within one operation every
//   notice goes out, in its order (a corridor mode change tells the mirror,
//   a mirror change in the same call tells it again).
//
// - One thread delivers at a time, and no thread waits for another's
//   delivery. Two threads telling the module at once could cross on one
//   key. Waiting for the delivering thread could wait for ever: its
//   callback may wait for a lock of the module that the waiter's caller
//   holds (a host may hold its module's lock across a controller call). So
//   an operation that ends while another thread delivers hands its notices
//   to that thread and returns; the delivering thread tells them before its
//   own operation returns (on the sensor thread: before its pass ends). An
//   operation the module calls from inside its callback delivers nested, on
//   that same thread, before the call returns: what it supersedes of the
//   outer operation is dropped, and the rest of the outer operation follows.
//
// - What goes wrong stays with its operation. A throw or a refusal of one
//   notification is kept and the others are delivered. The operation that
//   stamped the notice learns it when it is delivering on this thread: a
//   host call gets the first exception thrown again, and for the wide
//   dynamic range and the image offset the negated key as its result; a
//   pass or a switch reports it. A notice handed over by an operation that
//   has returned already is reported where it is delivered.
//
// - A refused wide dynamic range or image offset of a host's set is undone
//   (a switch's is reported only: the scheme's own values stand, and the
//   ISP and the store still agree): the ISP is sent the value in force
//   before, the store gets back the value it held, nothing saves the refused
//   one, and the module hears the ISP's value again. Only while nothing else
//   has set that key since and no reset came between. The records after the
//   refused one in the same call stay applied: they were applied before the
//   module was told.
//
// Use. Every operation takes its locks with an OperationLock
// (ControllerLock.h), which opens a VideoNotices before it takes any lock
// and delivers when its locks are released: at deliver(), or at the end of
// its scope, so no operation can lose what it collected. A VideoNotices
// opened while another is open on the thread (setParameters inside a host
// operation) adds to the outer one. A handler called by the host without
// any operation around it tells the module at once.

#include <cstdint>
#include <exception>
#include <vector>

#include "ISensorController.h"
#include "SensorReport.h"

// What a refusal of one notification means: a report with this condition
// text and call site, or, for the handlers whose result is the module's
// (wide dynamic range, image offset), the result of the operation.
struct VT_LOCAL ISensorController::VideoCheck {
    const char* cond;
    const char* file;
    const char* fun;
    const char* signature;
    int line;
    bool bIsResult;
};

#define SNS_VIDEO_CHECK(text)                                                                                \
    ISensorController::VideoCheck { text, SNS_SOURCE_FILE, __func__, __PRETTY_FUNCTION__, __LINE__, false }
#define SNS_VIDEO_RESULT(text)                                                                               \
    ISensorController::VideoCheck { text, SNS_SOURCE_FILE, __func__, __PRETTY_FUNCTION__, __LINE__, true }

// Where the value a refused record replaced came from: what the ISP and the
// store held before it. Set by setParameters for a host's records only.
struct VT_LOCAL ISensorController::NoticeUndo {
    bool bValid = false;
    u32 nKey = 0;
    u32 nIspValue = 0;  // what the ISP held before
    bool bStored = false;  // the record was stored: the store gets nStoredValue back
    u32 nStoredValue = 0;
    int32_t nScheme = -1;  // the scheme in force, which it was stored into
    u32 nGeneration = 0;  // of the ISP record: no reset between
    uint64_t nOperation = 0;
};

class VT_LOCAL ISensorController::VideoNotices {
public:
    // With p_bUndo, what it collects is the undoing of a refusal: not a
    // result of anything, and never undone again.
    explicit VideoNotices(ISensorController& p_objController, bool p_bUndo = false);
    // Delivers what deliver() did not (finish); a refusal or an exception
    // it meets then is reported, since no result can carry it any more.
    ~VideoNotices();
    void finish();
    VideoNotices(const VideoNotices&) = delete;
    VideoNotices& operator=(const VideoNotices&) = delete;

    // The open collector of this thread; null when none is open.
    static VideoNotices* current();
    // A handler's notification, stamped now.
    void add(int p_nKey, int p_nValue, const VideoCheck& p_stCheck);

    // For setParameters around each handler: how many notices there are,
    // the withdrawal of those since p_nMark (the ISP did not take the
    // value), and, for a host's record, what undoes them if the module
    // refuses one that bears the result.
    size_t mark() const { return m_vecNotices.size(); }
    void withdrawSince(size_t p_nMark);
    bool bearsResultSince(size_t p_nMark) const;
    void undoableSince(size_t p_nMark, const NoticeUndo& p_stUndo);
    // True while no operation but p_nOperation stamped p_nKey since it.
    static bool stampedLastBy(int p_nKey, uint64_t p_nOperation);

    // The assertion failure report of a refused notification, and of one
    // the module threw on that no host call carries.
    static void report(const VideoCheck& p_stCheck);
    static void reportException(const std::exception_ptr& p_pException, const VideoCheck& p_stCheck);

    // Delivers, then gives the result with what the module did folded in:
    // the first exception is thrown again; a refusal of a result-bearing
    // notification makes a success the negated key (int) or false (bool).
    // The plain form reports such refusals. A nested collector gives the
    // result unchanged: the outer one delivers.
    int deliver(int p_nResult);
    bool deliver(bool p_bResult);
    void deliver();
    // The module's own result for a handler called by the host alone: its
    // refusal of the wide dynamic range or the image offset, else 0.
    int deliverModuleResult();

    // Waits until no pass of the sensor thread is under way (from its
    // locked part to the end of what it delivers). A pass still under way
    // after a few seconds is reported, naming the notification it is in,
    // and waited for further: p_szCaller names who waits.
    static void awaitPassEnd(const char* p_szCaller);
    // A pass of the sensor thread begins its locked part, and ends.
    static void passBegins();
    static void passEnds();

    struct Notice {
        ISensorController* pController;
        uint64_t nStamp;
        uint64_t nOperation;
        uint64_t nOuterOperation;  // the key's last stamper before this one
        int nKey;
        int nValue;
        VideoCheck stCheck;
        NoticeUndo stUndo;
    };

private:
    struct Board;
    static Board& board();

    // Hands the notices to the board and delivers what is there, unless
    // another thread delivers (then that one does).
    void deliverAll(bool p_bFoldResults);
    void rethrow();
    // The notice's operation learns of a refusal or an exception when it is
    // delivering on this thread; false when it is not there.
    static bool tellOperation(const Notice& p_stNotice, int p_nModuleResult,
                              const std::exception_ptr& p_pException);

    static thread_local VideoNotices* t_pOpen;
    static thread_local VideoNotices* t_pDelivering;

    ISensorController& m_objController;
    bool m_bOwner;
    bool m_bUndo;
    bool m_bDelivered = false;
    bool m_bFoldResults = false;
    uint64_t m_nOperation = 0;
    std::vector<Notice> m_vecNotices;
    VideoNotices* m_pOuterDelivering = nullptr;
    // What the module did with this operation's notices.
    int m_nRefusedKey = 0;
    int m_nModuleResult = 0;
    std::exception_ptr m_pException;
    VideoCheck m_stExceptionCheck{};
};
