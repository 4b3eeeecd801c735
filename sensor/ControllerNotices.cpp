// Notifications to the host's video module, collected while the library
// holds its locks and delivered once they are released.

#include "ControllerNotices.h"

#include <utility>

thread_local ISensorController::VideoNotices* ISensorController::VideoNotices::t_pCollector = nullptr;

void ISensorController::VideoNotices::report(const VideoCheck& p_stCheck)
{
    sensorAssertFailed(p_stCheck.cond, p_stCheck.file, p_stCheck.fun, p_stCheck.signature, p_stCheck.line);
}

ISensorController::VideoNotices::VideoNotices(ISensorController& p_objController)
    : m_objController(p_objController), m_bOwner(t_pCollector == nullptr)
{
    if (m_bOwner)
        t_pCollector = this;
}

ISensorController::VideoNotices::~VideoNotices()
{
    if (m_bOwner && t_pCollector == this)
        t_pCollector = nullptr;
}

ISensorController::VideoNotices* ISensorController::VideoNotices::current() { return t_pCollector; }

void ISensorController::VideoNotices::add(int p_nKey, int p_nValue, const VideoCheck& p_stCheck)
{
    m_vecNotices.push_back(Notice{p_nKey, p_nValue, p_stCheck});
}

int ISensorController::VideoNotices::deliverAll(bool p_bReportResults)
{
    if (!m_bOwner)
        return 0;
    // From here on the module may call the controller, on this thread too:
    // what such a call applies is its own operation's to collect.
    t_pCollector = nullptr;
    std::vector<Notice> vecNotices;
    vecNotices.swap(m_vecNotices);
    int nRefusedKey = 0;
    for (const Notice& notice : vecNotices) {
        if (m_objController.notifyToVideo(notice.nKey, notice.nValue) == SNS_SUCCESS)
            continue;
        if (!notice.stCheck.bIsResult || p_bReportResults)
            report(notice.stCheck);
        else if (nRefusedKey == 0)
            nRefusedKey = notice.nKey;
    }
    return nRefusedKey;
}

int ISensorController::VideoNotices::deliver(int p_nResult)
{
    int nRefusedKey = deliverAll(false);
    return p_nResult == 0 && nRefusedKey != 0 ? -nRefusedKey : p_nResult;
}

bool ISensorController::VideoNotices::deliver(bool p_bResult) { return deliverAll(false) == 0 && p_bResult; }

void ISensorController::VideoNotices::deliver() { deliverAll(true); }

/*
 * A handler's notification: collected while an operation of this thread
 * holds our locks, else delivered at once. The module's result when
 * delivered at once, 0 when collected (its refusal then counts at delivery).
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
    int nRet = notifyToVideo(p_nKey, p_nValue);
    if (nRet != SNS_SUCCESS && !p_stCheck.bIsResult)
        VideoNotices::report(p_stCheck);
    return nRet;
}
