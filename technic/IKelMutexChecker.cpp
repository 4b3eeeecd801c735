#include "IKelMutexChecker.h"

#include "MemHistory.h"

template class Singlton<NullKelMutexChecker>;

IKelMutexChecker::~IKelMutexChecker() = default;

// Tracked under the position the device's allocation history has always
// shown for this singleton.
NullKelMutexChecker* NullKelMutexChecker::create()
{
    return trackedCreate<NullKelMutexChecker>(__FILE__, 14);
}

NullKelMutexChecker::~NullKelMutexChecker() = default;

IKelMutexChecker* currentMutexChecker()
{
    IKelMutexChecker* checker = g_pMutexChecker.load(std::memory_order_acquire);
    if (checker)
        return checker;
    return NullKelMutexChecker::getInstance();
}
