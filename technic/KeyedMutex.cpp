#include "KeyedMutex.h"

// Every operation trusts the key, never the pthread object: a key other
// than kValidKey means the mutex must not be touched.

void KeyedMutex::init()
{
    m_nKey = 0;
    pthread_mutex_init(&mutex, nullptr);
    m_nKey = kValidKey;
}

// Returns -1 when the mutex is already initialised, 0 after initialising it.
int KeyedMutex::initOnce()
{
    if (isValid())
        return -1;
    init();
    return 0;
}

// The key is left as it is; a destroyed mutex must not be used again.
void KeyedMutex::destroy()
{
    if (isValid())
        pthread_mutex_destroy(&mutex);
}
