#pragma once
// A plain pthread mutex with a validity key: use of a mutex that was never
// initialised, or was destroyed, is detected instead of undefined.

#include <pthread.h>

#include <cstdint>

struct KeyedMutex {
    static constexpr uint32_t kValidKey = 0x55AA55AA;

    pthread_mutex_t mutex;
    uint32_t m_nKey;

    void init();
    int initOnce();
    void destroy();
    bool isValid() const;
    uint32_t getKey() const;
    int lock();
    int unlock();
};

// Constant initialiser for mutexes with static storage: usable before main.
#define KEYED_MUTEX_INITIALIZER {PTHREAD_MUTEX_INITIALIZER, KeyedMutex::kValidKey}
