#pragma once
// The lock of a public controller operation: the controller lock, then the
// scheme table lock (the order written down in ISensorController.h), both
// held for the whole body.
//
//     OperationLock lock(*this, __FILE__, __LINE__);

#include <mutex>

#include "ISensorController.h"

class ISensorController::OperationLock {
public:
    OperationLock(ISensorController& p_objController, const char* file, int line)
        : m_locker(p_objController.m_mutex, file, line), m_schemeLock(p_objController.m_schemeMutex)
    {
    }

private:
    KelMutexLocker m_locker;
    std::lock_guard<std::mutex> m_schemeLock;
};
