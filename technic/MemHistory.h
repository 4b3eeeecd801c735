#pragma once
// The tracking allocator and its history of the last 100 allocations, kept
// for post-mortem diagnosis.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "VtExport.h"

struct MemHistoryEntry {
    const char* file;  // a literal of the allocating code, not copied
    int32_t line;
    int32_t size;  // bytes requested, 1 when 0 was requested
    void* address;
    int32_t threadId;  // kernel thread id
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MemHistoryEntry) == 20, "history record is 20 bytes on 32-bit");
static_assert(offsetof(MemHistoryEntry, line) == 4 && offsetof(MemHistoryEntry, size) == 8 &&
                  offsetof(MemHistoryEntry, address) == 12 && offsetof(MemHistoryEntry, threadId) == 16,
              "history record field order");
#endif

constexpr int kMemHistorySize = 100;

// A consistent copy of the ring, taken under its lock.
struct MemHistoryView {
    MemHistoryEntry entries[kMemHistorySize];
    uint32_t nextIndex;  // the slot the next allocation will fill
};

// Blocks are released with delete (trackedNew) or delete[] (trackedNewArray).
// Failure throws KelBadAlloc.
VT_EXPORT void* trackedNew(int size, const char* file, int line);
VT_EXPORT void* trackedNewArray(int size, const char* file, int line);

VT_EXPORT MemHistoryView getMemHistory();

// Builds a T in a tracked block; the block is freed if the constructor throws.
template <class T, class... Args> T* trackedCreate(const char* file, int line, Args&&... args)
{
    void* block = trackedNew(static_cast<int>(sizeof(T)), file, line);
    try {
        return new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
}
