#pragma once
// One reference-count cell of the safe-pointer pool (RefCountManager.h).
// The cell carries the address it counts, so that every copy and release
// can check that the cell still belongs to the object it believes it holds.

#include <cstdint>

#include "KeyedMutex.h"
#include "VtExport.h"

class VT_EXPORT ref_count {
public:
    ref_count();
    ref_count(const ref_count&) = delete;
    ref_count& operator=(const ref_count&) = delete;

    // 0 on success, non-zero when the cell's mutex is unusable.
    inline int lock();
    inline void unLock();
    inline void* getPointer();
    // 0 and no change when the count is 0 (the cell was released);
    // otherwise the new count.
    inline int inc_reference() const;
    inline int dec_reference();

    // For diagnostics and tests.
    uint32_t getIndex() const;
    int getReference() const;

private:
    friend class RefCountManager;

    KeyedMutex m_mutex;  // guards m_nRefCount and m_pPointer
    mutable int32_t m_nRefCount;
    uint32_t m_nIndex;
    void* m_pPointer;
};

// Every copy and release of a SafePointer runs these, so they are inline;
// RefCount.cpp still exports them for code that calls them out of line.
inline int ref_count::lock() { return m_mutex.lock(); }

inline void ref_count::unLock() { m_mutex.unlock(); }

inline void* ref_count::getPointer() { return m_pPointer; }

inline int ref_count::inc_reference() const
{
    if (m_nRefCount == 0)
        return 0;
    return ++m_nRefCount;
}

inline int ref_count::dec_reference() { return --m_nRefCount; }
