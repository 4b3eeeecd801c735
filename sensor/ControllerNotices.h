#pragma once
// Telling the host's video module without holding a lock of the library.
//
// An operation that applies values under the controller lock or the scheme
// table lock (a host operation, a pass of the sensor thread) opens a
// VideoNotices before it takes any lock. While it is open, the handlers'
// notifications on that thread are collected in their order instead of
// being delivered; deliver(), called once the locks are released, tells the
// module all of them, in that order, before the operation returns. The
// module may therefore call any public operation from inside its callback.
// Without an open VideoNotices (a handler or setParameters called by the
// host without a lock of ours) a notification is delivered at once.
//
//     VideoNotices notices(*this);
//     int nRet;
//     {
//         OperationLock lock(*this, __FILE__, __LINE__);
//         nRet = setParameters(&kv, 1, p_bCache);
//     }
//     return notices.deliver(nRet);
//
// An operation nested in another (the pass of an init that a reset runs)
// collects into the outer one, which delivers. If the module throws, the
// remaining notifications of that operation are dropped and the exception
// goes on to the operation's caller.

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

class VT_LOCAL ISensorController::VideoNotices {
public:
    explicit VideoNotices(ISensorController& p_objController);
    ~VideoNotices();
    VideoNotices(const VideoNotices&) = delete;
    VideoNotices& operator=(const VideoNotices&) = delete;

    // The open collector of this thread; null when notifications go out at once.
    static VideoNotices* current();
    void add(int p_nKey, int p_nValue, const VideoCheck& p_stCheck);
    // The assertion failure report of a refused notification.
    static void report(const VideoCheck& p_stCheck);

    // Delivers, then folds a refusal of a result-bearing notification into
    // the operation's result: the negated key when the result was a success
    // (int), false (bool). The plain form reports such refusals instead.
    int deliver(int p_nResult);
    bool deliver(bool p_bResult);
    void deliver();

private:
    struct Notice {
        int nKey;
        int nValue;
        VideoCheck stCheck;
    };

    // The key of the first refused result-bearing notification, else 0.
    int deliverAll(bool p_bReportResults);

    static thread_local VideoNotices* t_pCollector;

    ISensorController& m_objController;
    bool m_bOwner;
    std::vector<Notice> m_vecNotices;
};
