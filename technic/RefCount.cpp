#include "RefCount.h"

// Cells are made by the pool only, 128 at a time, and live until the
// process ends; the pool sets the index.
ref_count::ref_count() : m_nRefCount(0), m_nIndex(0), m_pPointer(nullptr)
{
    m_mutex.init();
}

int ref_count::lock() { return m_mutex.lock(); }

void ref_count::unLock() { m_mutex.unlock(); }

void* ref_count::getPointer() { return m_pPointer; }

int ref_count::inc_reference() const
{
    if (m_nRefCount == 0) {
        return 0;
    }
    return ++m_nRefCount;
}

int ref_count::dec_reference() { return --m_nRefCount; }

uint32_t ref_count::getIndex() const { return m_nIndex; }

int ref_count::getReference() const { return m_nRefCount; }
