#pragma once
// The process-wide pool of reference-count cells behind every SafePointer.
// Cells are made 128 at a time, never freed, and reused; a bitmap holds
// one bit per cell (set: handed out).
//
// Lock order: a cell's lock, then the pool's m_mutex. The pool never takes
// a cell lock.

#include <cstdint>
#include <vector>

#include "KeyedMutex.h"
#include "RefCount.h"
#include "SafePointerNameManager.h"
#include "VtExport.h"

class VT_EXPORT RefCountManager {
public:
    // The one pool, made on first use and never destroyed.
    static RefCountManager* getInstance();

    // A free cell with count 1 holding p_pPointer. Throws KelRuntimeError
    // "too much safe poniter" when the pool may not grow any more.
    ref_count* retrieveRefCount(void* p_pPointer, const char* p_szTypeName);
    // Takes a cell back. Throws KelRuntimeError "double free poniter(...)"
    // when the cell is not handed out.
    void returnbackRefCount(ref_count* p_pRefCount, const char* p_szTypeName);

    // For diagnostics and tests.
    uint32_t getCellCount();
    uint32_t getUsedCellCount();

    static const uint32_t CELLS_PER_GROWTH = 128;
    // A growth is refused once the pool holds more cells than this.
    static const uint32_t MAX_CELLS_BEFORE_GROWTH = 20000;

private:
    VT_LOCAL RefCountManager();
    ~RefCountManager() = delete;

    VT_LOCAL void grow();
    VT_LOCAL bool takeFreeBit(uint32_t p_nWord, uint32_t* p_pIndex);
    VT_LOCAL bool isPoolCell(const ref_count* p_pRefCount) const;

    std::vector<ref_count*> m_vecRefCount;
    std::vector<uint32_t> m_vecUsedBits;
    SafePointerNameManager m_nameManager;
    KeyedMutex m_mutex;  // guards both arrays and m_nLastFree
    uint32_t m_nLastFree;
};
