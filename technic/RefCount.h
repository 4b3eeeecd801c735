#pragma once
// One reference-count cell of the safe-pointer pool (RefCountManager.h).
// The cell carries the address it counts, so that every copy and release
// can check that the cell still belongs to the object it believes it holds.

#include <cstdint>

#include "KeyedMutex.h"
#include "VtExport.h"

template <typename T> class SafePointer;

class VT_EXPORT ref_count {
public:
    ref_count();
    ref_count(const ref_count&) = delete;
    ref_count& operator=(const ref_count&) = delete;

    // 0 on success, non-zero when the cell's mutex is unusable.
    int lock();
    void unLock();
    void* getPointer();
    // 0 and no change when the count is 0 (the cell was released);
    // otherwise the new count.
    int inc_reference() const;
    int dec_reference();

    // For diagnostics and tests.
    uint32_t getIndex() const;
    int getReference() const;

private:
    friend class RefCountManager;
    template <typename T> friend class SafePointer;

    // The operations above, inline: every copy and release of this tree's
    // SafePointer runs them. A sensor library built elsewhere calls the
    // exported ones by name.
    int lockInline() { return m_mutex.lock(); }
    void unLockInline() { m_mutex.unlock(); }
    void* getPointerInline() const { return m_pPointer; }
    int incReferenceInline() const { return m_nRefCount == 0 ? 0 : ++m_nRefCount; }
    int decReferenceInline() { return --m_nRefCount; }

    KeyedMutex m_mutex;  // guards m_nRefCount and m_pPointer
    mutable int32_t m_nRefCount;
    uint32_t m_nIndex;
    void* m_pPointer;
};
