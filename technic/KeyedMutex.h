#pragma once
// A plain pthread mutex with a validity key: use of a mutex that was never
// initialised, or was destroyed, is detected instead of undefined.

#include <pthread.h>

#include <cstdint>

#include "VtExport.h"

struct VT_EXPORT KeyedMutex {
    static constexpr uint32_t kValidKey = 0x55AA55AA;

    pthread_mutex_t mutex;
    uint32_t m_nKey;

    void init();
    int initOnce();
    void destroy();
    bool isValid() const { return m_nKey == kValidKey; }
    uint32_t getKey() const { return m_nKey; }
    inline int lock();
    inline int unlock();
};

// Every lock in the framework goes through these two, so they are inline.
// -2 when the mutex is unusable, also when it became so while we waited:
// then the lock just taken is given back, as a failed lock holds nothing.
inline int KeyedMutex::lock()
{
    if (!isValid())
        return -2;
    pthread_mutex_lock(&mutex);
    if (isValid())
        return 0;
    pthread_mutex_unlock(&mutex);
    return -2;
}

inline int KeyedMutex::unlock()
{
    if (!isValid())
        return -2;
    pthread_mutex_unlock(&mutex);
    return 0;
}

// Constant initialiser for mutexes with static storage: usable before main.
#define KEYED_MUTEX_INITIALIZER                                                                              \
    {                                                                                                        \
        PTHREAD_MUTEX_INITIALIZER, KeyedMutex::kValidKey                                                     \
    }
