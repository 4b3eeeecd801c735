#include "RefCountManager.h"

#include <cinttypes>
#include <cstdio>

#include "KelException.h"

namespace {

const uint32_t FULL_WORD = 0xFFFFFFFFu;
const uint32_t BITS_PER_WORD = 32;

// Holds the pool lock for one operation, also when it throws.
class PoolLock {
public:
    explicit PoolLock(KeyedMutex& p_mutex) : m_mutex(p_mutex) { m_mutex.lock(); }
    ~PoolLock() { m_mutex.unlock(); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

private:
    KeyedMutex& m_mutex;
};

}  // namespace

RefCountManager* RefCountManager::getInstance()
{
    static RefCountManager* s_pInstance = new RefCountManager();
    return s_pInstance;
}

RefCountManager::RefCountManager() : m_nLastFree(0)
{
    m_mutex.init();
    grow();
}

// Appends 128 cells and their 4 bitmap words. Called with m_mutex held (or
// before the pool is shared).
void RefCountManager::grow()
{
    uint32_t nFirst = static_cast<uint32_t>(m_vecRefCount.size());
    m_vecRefCount.reserve(nFirst + CELLS_PER_GROWTH);
    m_vecUsedBits.reserve(m_vecUsedBits.size() + CELLS_PER_GROWTH / BITS_PER_WORD);
    ref_count* pCells = new ref_count[CELLS_PER_GROWTH];
    for (uint32_t i = 0; i < CELLS_PER_GROWTH; ++i) {
        pCells[i].m_nIndex = nFirst + i;
        m_vecRefCount.push_back(&pCells[i]);
    }
    m_vecUsedBits.insert(m_vecUsedBits.end(), CELLS_PER_GROWTH / BITS_PER_WORD, 0u);
}

// Sets the lowest clear bit of the word; false when the word is full.
bool RefCountManager::takeFreeBit(uint32_t p_nWord, uint32_t* p_pIndex)
{
    uint32_t nBits = m_vecUsedBits[p_nWord];
    if (nBits == FULL_WORD) {
        return false;
    }
    uint32_t nBit = static_cast<uint32_t>(__builtin_ctz(~nBits));
    m_vecUsedBits[p_nWord] = nBits | (1u << nBit);
    *p_pIndex = p_nWord * BITS_PER_WORD + nBit;
    return true;
}

ref_count* RefCountManager::retrieveRefCount(void* p_pPointer, const char* /*p_szTypeName*/)
{
    PoolLock guard(m_mutex);
    uint32_t nWords = static_cast<uint32_t>(m_vecUsedBits.size());
    uint32_t nStart = m_nLastFree / BITS_PER_WORD;
    uint32_t nIndex = 0;
    bool bFound = false;
    // From the word of the cell returned last to the end, then from the start.
    for (uint32_t w = nStart; w < nWords && !bFound; ++w) {
        bFound = takeFreeBit(w, &nIndex);
    }
    for (uint32_t w = 0; w < nStart && !bFound; ++w) {
        bFound = takeFreeBit(w, &nIndex);
    }
    if (!bFound) {
        if (m_vecRefCount.size() > MAX_CELLS_BEFORE_GROWTH) {
            throw KelRuntimeError("too much safe poniter");
        }
        grow();
        bFound = takeFreeBit(nWords, &nIndex);
    }
    ref_count* pCell = m_vecRefCount[nIndex];
    pCell->m_nRefCount = 1;
    pCell->m_pPointer = p_pPointer;
    return pCell;
}

void RefCountManager::returnbackRefCount(ref_count* p_pRefCount, const char* /*p_szTypeName*/)
{
    PoolLock guard(m_mutex);
    if (!isPoolCell(p_pRefCount)) {
        throw KelRuntimeError(std::string("double free poniter(0x00000000)"));
    }
    uint32_t nIndex = p_pRefCount->m_nIndex;
    uint32_t& nWord = m_vecUsedBits[nIndex / BITS_PER_WORD];
    uint32_t nBit = 1u << (nIndex % BITS_PER_WORD);
    if ((nWord & nBit) == 0) {
        // The address is printed in full on targets with 64-bit pointers.
        char szMessage[128] = {0};
        std::snprintf(szMessage, sizeof(szMessage), "double free poniter(0x%08" PRIxPTR ")",
                      reinterpret_cast<uintptr_t>(p_pRefCount->m_pPointer));
        throw KelRuntimeError(std::string(szMessage));
    }
    nWord &= ~nBit;
    p_pRefCount->m_pPointer = nullptr;
    m_nLastFree = nIndex;
}

// A cell pointer that is not one of ours is refused like a free cell.
bool RefCountManager::isPoolCell(const ref_count* p_pRefCount) const
{
    return p_pRefCount && p_pRefCount->m_nIndex < m_vecRefCount.size() &&
           m_vecRefCount[p_pRefCount->m_nIndex] == p_pRefCount;
}

uint32_t RefCountManager::getCellCount()
{
    PoolLock guard(m_mutex);
    return static_cast<uint32_t>(m_vecRefCount.size());
}

uint32_t RefCountManager::getUsedCellCount()
{
    PoolLock guard(m_mutex);
    uint32_t nUsed = 0;
    for (uint32_t nWord : m_vecUsedBits) {
        nUsed += static_cast<uint32_t>(__builtin_popcount(nWord));
    }
    return nUsed;
}
