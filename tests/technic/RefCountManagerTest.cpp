// The cell pool as a fresh process sees it: cell numbers, growth, the search
// hint and the size limit. One test, because the pool lives for the whole
// process and every step depends on the one before.

#include <gtest/gtest.h>

#include <vector>

#include "KelException.h"
#include "RefCountManager.h"
#include "SafePointer.h"

namespace {

int g_nAlive = 0;

struct Pooled {
    Pooled() { ++g_nAlive; }
    virtual ~Pooled() { --g_nAlive; }
};

uint32_t cellOf(const SafePointer<Pooled>& p_ptr) { return p_ptr.getRefCount()->getIndex(); }

}  // namespace

TEST(RefCountManagerTest, FreshPoolHandsOutGrowsSearchesFromLastReturnAndRefuses)
{
    RefCountManager* pPool = RefCountManager::getInstance();
    ASSERT_EQ(pPool->getCellCount(), 128u);
    ASSERT_EQ(pPool->getUsedCellCount(), 0u);

    // The first pointer gets cell 0, and so does the next after its release.
    {
        SafePointer<Pooled> ptrFirst(new Pooled);
        EXPECT_EQ(cellOf(ptrFirst), 0u);
    }
    {
        SafePointer<Pooled> ptrAgain(new Pooled);
        EXPECT_EQ(cellOf(ptrAgain), 0u);
    }
    EXPECT_EQ(pPool->getUsedCellCount(), 0u);

    // 128 live objects fill the first pool; the 129th grows it by 128 cells.
    std::vector<SafePointer<Pooled>> vecLive;
    vecLive.reserve(20096);
    for (uint32_t i = 0; i < 128; ++i) {
        vecLive.emplace_back(new Pooled);
        ASSERT_EQ(cellOf(vecLive.back()), i);
    }
    EXPECT_EQ(pPool->getCellCount(), 128u);
    vecLive.emplace_back(new Pooled);
    EXPECT_EQ(cellOf(vecLive.back()), 128u);
    EXPECT_EQ(pPool->getCellCount(), 256u);

    // The search starts in the word of the cell returned last: after cells
    // 3 and then 40 come back, 40 is taken first, then the next free cell
    // after its word (129), and 3 only once the words from 40 on are full.
    vecLive[3].dec_reference();
    vecLive[40].dec_reference();
    SafePointer<Pooled> ptrA(new Pooled);
    SafePointer<Pooled> ptrB(new Pooled);
    EXPECT_EQ(cellOf(ptrA), 40u);
    EXPECT_EQ(cellOf(ptrB), 129u);
    std::vector<SafePointer<Pooled>> vecRest;
    vecRest.reserve(128);
    for (uint32_t i = 130; i < 256; ++i) {
        vecRest.emplace_back(new Pooled);
        ASSERT_EQ(cellOf(vecRest.back()), i);
    }
    SafePointer<Pooled> ptrC(new Pooled);
    EXPECT_EQ(cellOf(ptrC), 3u);
    EXPECT_EQ(pPool->getCellCount(), 256u);

    // Fill the pool to its last growth: 20096 cells, all handed out.
    while (pPool->getUsedCellCount() < 20096u) {
        vecLive.emplace_back(new Pooled);
    }
    EXPECT_EQ(pPool->getCellCount(), 20096u);
    int nAliveBefore = g_nAlive;
    try {
        SafePointer<Pooled> ptrRefused(new Pooled);
        ADD_FAILURE() << "wrapping beyond 20096 cells did not throw";
    } catch (const KelRuntimeError& e) {
        EXPECT_STREQ(e.what(), "too much safe poniter");
    }
    // The refused object does not leak, and the pool still works.
    EXPECT_EQ(g_nAlive, nAliveBefore);
    EXPECT_EQ(pPool->getCellCount(), 20096u);

    vecLive.clear();
    vecRest.clear();
    ptrA.dec_reference();
    ptrB.dec_reference();
    ptrC.dec_reference();
    EXPECT_EQ(pPool->getUsedCellCount(), 0u);
    EXPECT_EQ(g_nAlive, 0);
    SafePointer<Pooled> ptrAfter(new Pooled);
    EXPECT_EQ(pPool->getCellCount(), 20096u);
}
