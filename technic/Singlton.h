#pragma once
// Lazily created process-wide objects, deleted at exit in reverse order of
// creation. Singlton is spelt as the device's framework spells it.

#include <atomic>

#include "KeyedMutex.h"
#include "VtExport.h"

class VT_EXPORT ISinglton {
public:
    virtual ~ISinglton();
};

// Keeps every singleton in order of creation and deletes them, last first,
// when the process exits.
class VT_EXPORT SingltonRegistry {
public:
    static SingltonRegistry& instance();
    static void add(ISinglton* p_pObject);
    ~SingltonRegistry();

private:
    VT_LOCAL SingltonRegistry();
    VT_LOCAL void append(ISinglton* p_pObject);

    KeyedMutex m_mutex;  // guards the array; taken by add and the exit sweep
    ISinglton** m_ppObjects;
    int m_nCount;
    int m_nCapacity;
};

// T provides a static T* create() that builds the object with the tracking
// allocator and T's own source position.
template <class T> class VT_EXPORT Singlton : public ISinglton {
public:
    // Double-checked creation: the unlocked read serves every call after
    // the first, and stays inline in the callers.
    static T* getInstance()
    {
        T* p = s_pInstance.load(std::memory_order_acquire);
        return p ? p : createInstance();
    }

protected:
    Singlton() = default;
    // Deleted only by the registry at exit; later callers get a new object.
    ~Singlton() override { s_pInstance.store(nullptr, std::memory_order_release); }

private:
    static T* createInstance();

    static std::atomic<T*> s_pInstance;
    static KeyedMutex s_mutex;  // guards creation; ready before main
};

template <class T> std::atomic<T*> Singlton<T>::s_pInstance{nullptr};

template <class T> KeyedMutex Singlton<T>::s_mutex = KEYED_MUTEX_INITIALIZER;

// The second check and the creation, under the class's own mutex.
template <class T> T* Singlton<T>::createInstance()
{
    s_mutex.lock();
    T* p = s_pInstance.load(std::memory_order_relaxed);
    if (!p) {
        p = T::create();
        s_pInstance.store(p, std::memory_order_release);
        SingltonRegistry::add(static_cast<Singlton<T>*>(p));
    }
    s_mutex.unlock();
    return p;
}
