// The operations' scope of locks and notifications, and the busy flag's
// scope (ControllerLock.h).

#include "ControllerLock.h"

#include "TavrinTime.h"

namespace {

// Factory resets holding their locks on this thread.
thread_local int t_nResets = 0;

}  // namespace

bool ISensorController::OperationLock::insideReset() { return t_nResets > 0; }

ISensorController::OperationLock::OperationLock(ISensorController& p_objController, Kind p_eKind,
                                                const char* file, int line)
    : m_notices(p_objController), m_objController(p_objController), m_eKind(p_eKind)
{
    switch (m_eKind) {
    case Host:
    case Reset:
        m_locker.emplace(m_objController.m_mutex, file, line);
        m_schemeLock = std::unique_lock<std::mutex>(schemeTableMutex());
        break;
    case Setter: m_locker.emplace(m_objController.m_mutex, file, line); break;
    case Pass:
        m_schemeLock = std::unique_lock<std::mutex>(schemeTableMutex());
        // Counted under the scheme table lock: uinit, which raises its flag
        // and then takes this lock once, sees every pass that did not see
        // the flag.
        VideoNotices::passBegins();
        break;
    case Unlocked: break;
    }
    if (m_eKind == Reset)
        ++t_nResets;
}

ISensorController::OperationLock::~OperationLock()
{
    release();
    m_notices.finish();
    if (m_eKind == Pass)
        VideoNotices::passEnds();
}

void ISensorController::OperationLock::idleSchemeTable()
{
    m_schemeLock = std::unique_lock<std::mutex>(schemeTableMutex());
    while (m_objController.flagSet(busy_flags)) {
        m_schemeLock.unlock();
        TavrinTime::wait(TavrinTime(0, 500000));
        m_schemeLock.lock();
    }
}

void ISensorController::OperationLock::release()
{
    if (m_bReleased)
        return;
    m_bReleased = true;
    if (m_schemeLock.owns_lock())
        m_schemeLock.unlock();
    m_locker.reset();
    if (m_eKind == Reset)
        --t_nResets;
}

ISensorController::BusyFlag::BusyFlag(ISensorController& p_objController, u32 p_nFlag)
    : m_objController(p_objController), m_nFlag(p_nFlag)
{
    m_objController.raiseFlag(m_nFlag);
}

ISensorController::BusyFlag::~BusyFlag() { lower(); }

void ISensorController::BusyFlag::lower()
{
    if (!m_bRaised)
        return;
    m_bRaised = false;
    m_objController.lowerFlag(m_nFlag);
}
