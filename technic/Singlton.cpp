// Process-wide objects and their exit sweep (Singlton.h: spelt as the
// device's framework spells it).

#include "Singlton.h"

#include <cstring>
#include <new>

ISinglton::~ISinglton() = default;

namespace {

// Set once the exit sweep has run. Singletons asked for after that (by
// other static destructors) are not registered: the registry is gone, and
// the process is ending anyway.
std::atomic<bool> g_bRegistryClosed{false};

}  // namespace

SingltonRegistry::SingltonRegistry() : m_ppObjects(nullptr), m_nCount(0), m_nCapacity(0) { m_mutex.init(); }

// Function-local static: thread-safe first construction, destroyed at exit
// after every static object whose construction finished after it.
SingltonRegistry& SingltonRegistry::instance()
{
    static SingltonRegistry s_registry;
    return s_registry;
}

void SingltonRegistry::add(ISinglton* p_pObject)
{
    if (g_bRegistryClosed.load(std::memory_order_acquire))
        return;
    instance().append(p_pObject);
}

void SingltonRegistry::append(ISinglton* p_pObject)
{
    m_mutex.lock();
    if (m_nCount == m_nCapacity) {
        const int capacity = m_nCapacity == 0 ? 16 : m_nCapacity * 2;
        ISinglton** grown = new (std::nothrow) ISinglton*[capacity];
        if (!grown) {
            m_mutex.unlock();
            return;
        }
        if (m_nCount > 0)
            memcpy(grown, m_ppObjects, sizeof(ISinglton*) * m_nCount);
        delete[] m_ppObjects;
        m_ppObjects = grown;
        m_nCapacity = capacity;
    }
    m_ppObjects[m_nCount++] = p_pObject;
    m_mutex.unlock();
}

// Closing first means a singleton destructor that asks for another
// singleton never comes back into add, so the sweep can hold the lock.
SingltonRegistry::~SingltonRegistry()
{
    g_bRegistryClosed.store(true, std::memory_order_release);
    m_mutex.lock();
    for (int i = m_nCount - 1; i >= 0; --i)
        delete m_ppObjects[i];
    delete[] m_ppObjects;
    m_ppObjects = nullptr;
    m_nCount = 0;
    m_nCapacity = 0;
    m_mutex.unlock();
    m_mutex.destroy();
}
