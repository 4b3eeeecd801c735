/*
 * Checks the fixed-size ring that records tracked allocations, each entry holding file, line,
 * size, address and thread. The tests share the ring of one process, so apart from the first they
 * read nextIndex beforehand and look at slots relative to it. The first test needs a slot that is
 * still unused and so has to run before the ring fills. Later ones cover zero and negative sizes,
 * wrapping, four threads allocating at once, and objects built in tracked blocks.
 */
#include "MemHistory.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "KelException.h"

namespace {

const char* const kFile = "MemHistoryTest";

int32_t ownTid() { return static_cast<int32_t>(syscall(SYS_gettid)); }

const MemHistoryEntry& at(const MemHistoryView& view, uint32_t index)
{
    // The modulo lets callers pass a start index plus an offset without wrapping it themselves:
    // with 100 slots, index 130 reads slot 30.
    return view.entries[index % kMemHistorySize];
}

TEST(MemHistoryTest, UnusedSlotsHoldTheNullFileRecord)
{
    // Only a few tracked allocations have happened in this process so far.
    const MemHistoryView view = getMemHistory();
    const MemHistoryEntry& last = view.entries[kMemHistorySize - 1];
    // Slots fill in rising order, so while the ring is in its first round an index below the last
    // slot means that slot is still untouched.
    ASSERT_LT(view.nextIndex, static_cast<uint32_t>(kMemHistorySize - 1));
    EXPECT_STREQ("NULL File", last.file);
    EXPECT_EQ(0, last.line);
    EXPECT_EQ(0, last.size);
    EXPECT_EQ(nullptr, last.address);
    EXPECT_EQ(0, last.threadId);
}

struct AllocCase {
    const char* name;
    bool array;
    int size;
    // Size the ring must record. It differs from the requested size only for zero, which becomes a
    // block of one byte.
    int32_t recorded;
};

class TrackedAllocTest : public testing::TestWithParam<AllocCase> {};

TEST_P(TrackedAllocTest, RecordsBlockSizePositionAndThread)
{
    const AllocCase& c = GetParam();
    const uint32_t before = getMemHistory().nextIndex;
    void* block = c.array ? trackedNewArray(c.size, kFile, 42) : trackedNew(c.size, kFile, 42);
    ASSERT_NE(nullptr, block);
    memset(block, 0xA5, static_cast<size_t>(c.recorded));  // the whole block is usable

    const MemHistoryView view = getMemHistory();
    EXPECT_EQ((before + 1) % kMemHistorySize, view.nextIndex);
    const MemHistoryEntry& e = at(view, before);
    // Both sides are char pointers, so this compares addresses, not text: the ring has to keep the
    // very pointer it was given.
    EXPECT_EQ(kFile, e.file);
    EXPECT_EQ(42, e.line);
    EXPECT_EQ(c.recorded, e.size);
    EXPECT_EQ(block, e.address);
    EXPECT_EQ(ownTid(), e.threadId);
    // The release must match the allocation form, so the array block goes through delete[] and the
    // single one through plain operator delete.
    if (c.array)
        delete[] static_cast<char*>(block);
    else
        ::operator delete(block);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackedAllocTest,
    testing::Values(AllocCase{"Single", false, 24, 24}, AllocCase{"SingleZero", false, 0, 1},
                    AllocCase{"Array", true, 40, 40}, AllocCase{"ArrayZero", true, 0, 1}),
    [](const testing::TestParamInfo<AllocCase>& p_stInfo) { return p_stInfo.param.name; });

TEST(MemHistoryTest, NegativeSizeThrowsAndLeavesTheHistoryAlone)
{
    const uint32_t before = getMemHistory().nextIndex;
    EXPECT_THROW(trackedNew(-1, kFile, 1), KelBadAlloc);
    EXPECT_THROW(trackedNewArray(-8, kFile, 2), KelBadAlloc);
    // An unchanged index shows that the refused sizes claimed no slot.
    EXPECT_EQ(before, getMemHistory().nextIndex);
}

TEST(MemHistoryTest, RingWrapsAfterOneHundredAllocations)
{
    const uint32_t start = getMemHistory().nextIndex;
    std::vector<void*> blocks;
    // Line and size both equal i, so a slot tells which allocation filled it. The blocks stay
    // alive until the checks are done, which keeps their addresses distinct.
    for (int i = 1; i <= kMemHistorySize + 1; ++i)
        blocks.push_back(trackedNew(i, kFile, i));

    const MemHistoryView view = getMemHistory();
    EXPECT_EQ((start + 1) % kMemHistorySize, view.nextIndex);
    // The 101st took the slot of the first; the second is now the oldest.
    EXPECT_EQ(kMemHistorySize + 1, at(view, start).line);
    EXPECT_EQ(blocks.back(), at(view, start).address);
    EXPECT_EQ(2, at(view, start + 1).line);
    EXPECT_EQ(kMemHistorySize, at(view, start + kMemHistorySize - 1).line);
    for (void* b : blocks)
        ::operator delete(b);
}

// Concurrent allocations each get their own slot: the ring ends up holding
// the last 100 allocations, none torn and none twice.
TEST(MemHistoryTest, ConcurrentAllocationsNeverShareASlot)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 100;
    std::vector<int32_t> tids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&tids, t] {
            // The vector has its full size before any thread starts, so each thread writes only
            // its own element and nothing is reallocated.
            tids[t] = ownTid();
            for (int i = 0; i < kPerThread; ++i)
                ::operator delete(trackedNew(8, kFile, t * 1000 + i));
        });
    for (std::thread& t : threads)
        t.join();

    const MemHistoryView view = getMemHistory();
    std::set<int32_t> lines;
    for (const MemHistoryEntry& e : view.entries) {
        ASSERT_EQ(kFile, e.file);
        ASSERT_EQ(8, e.size);
        // The line number carries the thread: 2037 is allocation 37 of thread 2, and dividing by
        // 1000 gives the 2 back. A slot mixed from two threads would fail here.
        ASSERT_EQ(tids[e.line / 1000], e.threadId) << e.line;
        lines.insert(e.line);
    }
    // The set drops duplicates, so it reaches the ring size only if every slot holds a different
    // allocation.
    EXPECT_EQ(static_cast<size_t>(kMemHistorySize), lines.size());
}

struct Tracked {
    explicit Tracked(int v) : value(v) {}
    int value;
};

struct Throwing {
    Throwing() { throw KelRuntimeError("refused"); }
};

TEST(MemHistoryTest, TrackedCreateBuildsTheObjectInATrackedBlock)
{
    Tracked* t = trackedCreate<Tracked>(kFile, 7, 5);
    EXPECT_EQ(5, t->value);
    const MemHistoryView view = getMemHistory();
    // Steps back one slot from the next free one. Adding the ring size first keeps the unsigned
    // value from going below zero when nextIndex is 0; the result is then slot 99.
    const MemHistoryEntry& e = at(view, view.nextIndex + kMemHistorySize - 1);
    EXPECT_EQ(static_cast<void*>(t), e.address);
    EXPECT_EQ(7, e.line);
    EXPECT_EQ(static_cast<int32_t>(sizeof(Tracked)), e.size);
    delete t;
    EXPECT_THROW(trackedCreate<Throwing>(kFile, 8), KelRuntimeError);  // and no leak
}

}  // namespace
