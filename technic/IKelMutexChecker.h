#pragma once
// Observer of every KelMutex lock and unlock, so that a lock-order or
// deadlock checker can be attached without touching the callers.

#include <atomic>

#include "Singlton.h"
#include "VtExport.h"

class KelMutex;

class VT_EXPORT IKelMutexChecker {
public:
    virtual ~IKelMutexChecker();
    virtual void onLock(KelMutex* p_pMutex, const char* file, int line, int mutexId) = 0;
    virtual void onUnlock(KelMutex* p_pMutex, const char* file, int line, int mutexId) = 0;
};

// The observer used while no other one is attached: does nothing.
class VT_EXPORT NullKelMutexChecker final : public IKelMutexChecker, public Singlton<NullKelMutexChecker> {
public:
    static NullKelMutexChecker* create();
    ~NullKelMutexChecker() override;
    void onLock(KelMutex*, const char*, int, int) override {}
    void onUnlock(KelMutex*, const char*, int, int) override {}
};

// Where the observer KelMutex notifies is attached:
//
//     g_pMutexChecker = &checker;   ...   g_pMutexChecker = nullptr;
//
// Null, as at the start, means the default checker, which does nothing.
// A checker hears the unlock of every lock it heard, also when it was
// detached meanwhile, and no other unlock: attached while a mutex is held,
// it hears nothing of that hold. Attach a checker before the threads it
// should watch start, and keep it alive until they are done.
class VT_EXPORT MutexCheckerSlot {
public:
    // Also tells KelMutex whether there is anybody to tell (KelMutex.cpp).
    MutexCheckerSlot& operator=(IKelMutexChecker* p_pChecker);
    IKelMutexChecker* load(std::memory_order order = std::memory_order_seq_cst) const
    {
        return m_pChecker.load(order);
    }

private:
    std::atomic<IKelMutexChecker*> m_pChecker{nullptr};
};

extern VT_EXPORT MutexCheckerSlot g_pMutexChecker;

// The checker in force (never null).
VT_EXPORT IKelMutexChecker* currentMutexChecker();

extern template class Singlton<NullKelMutexChecker>;
