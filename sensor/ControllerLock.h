#pragma once
// The locks of the public controller operations and the busy flags' guard.
//
// OperationLock: the controller lock, then the scheme table lock (the order
// written down in ControllerState.h), both held for the whole body, with
// the video module's notifications collected meanwhile. An operation that
// applies values ends with deliver(), which releases both locks, tells the
// module, and gives the result with the module's refusal folded in
// (ControllerNotices.h); without it the locks go at the end of the scope.
//
//     OperationLock lock(*this, __FILE__, __LINE__);
//     ...
//     return lock.deliver(setParameters(&kv, 1, p_bCache));
//
// IdleSchemeLock: the scheme table lock, taken at a moment when no busy flag
// is set; the two scheme setters take it under the controller lock.
//
// ResetLock: the controller lock for a reset, taken with the sensor thread
// stopped (see its definition), with the notifications collected as above.
//
// BusyFlag: raises a busy flag and lowers it when the scope ends, however
// it ends, so no exception or early return leaves the sensor thread held
// back and the two scheme setters waiting for good.

#include <mutex>
#include <optional>

#include "ControllerNotices.h"
#include "ControllerState.h"
#include "ISensorController.h"

class VT_LOCAL ISensorController::OperationLock {
public:
    OperationLock(ISensorController& p_objController, const char* file, int line)
        : m_notices(p_objController), m_locker(std::in_place, p_objController.m_mutex, file, line),
          m_schemeLock(schemeTableMutex())
    {
    }
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    template <typename Result> Result deliver(Result p_result)
    {
        m_schemeLock.unlock();
        m_locker.reset();
        return m_notices.deliver(p_result);
    }

private:
    // Declared first, so that it outlives both locks.
    VideoNotices m_notices;
    std::optional<KelMutexLocker> m_locker;
    std::unique_lock<std::mutex> m_schemeLock;
};

class VT_LOCAL ISensorController::IdleSchemeLock {
public:
    explicit IdleSchemeLock(const ISensorController& p_objController);

private:
    std::unique_lock<std::mutex> m_lock;
};

class VT_LOCAL ISensorController::ResetLock {
public:
    ResetLock(ISensorController& p_objController, const char* file, int line);
    ResetLock(const ResetLock&) = delete;
    ResetLock& operator=(const ResetLock&) = delete;

    // Releases the lock and tells the module; a refusal is reported.
    void deliver()
    {
        m_locker.reset();
        m_notices.deliver();
    }

private:
    VideoNotices m_notices;
    std::optional<KelMutexLocker> m_locker;
};

class VT_LOCAL ISensorController::BusyFlag {
public:
    BusyFlag(ISensorController& p_objController, u32 p_nFlag)
        : m_objController(p_objController), m_nFlag(p_nFlag)
    {
        m_objController.raiseFlag(m_nFlag);
    }
    ~BusyFlag() { lower(); }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // Lowers it before the scope ends: before the video module is told,
    // since the module may call an operation that waits for the busy flags.
    void lower()
    {
        if (!m_bRaised)
            return;
        m_bRaised = false;
        m_objController.lowerFlag(m_nFlag);
    }

private:
    ISensorController& m_objController;
    u32 m_nFlag;
    bool m_bRaised = true;
};
