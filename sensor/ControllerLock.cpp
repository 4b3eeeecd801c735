// The operations' scope of locks and notifications (ControllerLock.h).

#include "ControllerLock.h"

#include "TavrinTime.h"

ISensorController::OperationLock::OperationLock(ISensorController& p_objController, Kind p_eKind,
                                                const char* file, int line)
    : m_notices(p_objController), m_objController(p_objController), m_eKind(p_eKind)
{
    switch (m_eKind) {
    case Host:
        m_locker.emplace(m_objController.m_mutex, file, line);
        m_schemeLock = std::unique_lock<std::mutex>(schemeTableMutex());
        break;
    case Setter: m_locker.emplace(m_objController.m_mutex, file, line); break;
    case Pass: m_schemeLock = std::unique_lock<std::mutex>(schemeTableMutex()); break;
    case Unlocked: break;
    }
}

ISensorController::OperationLock::~OperationLock()
{
    release();
    m_notices.finish();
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
}
