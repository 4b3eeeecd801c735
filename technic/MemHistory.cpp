#include "MemHistory.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "KelException.h"
#include "KeyedMutex.h"

namespace {

// The ring is constant-initialised, so allocations made by other static
// constructors before main (the system logger's mutex, say) find it ready.
struct MemHistory {
    MemHistoryEntry entries[kMemHistorySize];
    uint32_t nextIndex;
    KeyedMutex mutex;  // guards entries and nextIndex

    constexpr MemHistory() : entries{}, nextIndex(0), mutex(KEYED_MUTEX_INITIALIZER)
    {
        for (MemHistoryEntry& e : entries)
            e = MemHistoryEntry{"NULL File", 0, 0, nullptr, 0};
    }
};

MemHistory g_memHistory;

void record(void* address, int32_t size, const char* file, int line)
{
    const int32_t tid = static_cast<int32_t>(syscall(SYS_gettid));
    g_memHistory.mutex.lock();
    MemHistoryEntry& e = g_memHistory.entries[g_memHistory.nextIndex];
    e.address = address;
    e.threadId = tid;
    e.file = file;
    e.line = line;
    e.size = size;
    g_memHistory.nextIndex = (g_memHistory.nextIndex + 1) % kMemHistorySize;
    g_memHistory.mutex.unlock();
}

// A negative size and an exhausted heap both surface as KelBadAlloc, the
// one exception these functions let escape.
template <class Alloc> void* trackedAlloc(int size, const char* file, int line, Alloc alloc)
{
    if (size < 0)
        throw KelBadAlloc();
    const int32_t n = size == 0 ? 1 : size;
    void* block = nullptr;
    try {
        block = alloc(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        throw KelBadAlloc();
    }
    record(block, n, file, line);
    return block;
}

}  // namespace

void* trackedNew(int size, const char* file, int line)
{
    return trackedAlloc(size, file, line, [](size_t n) { return ::operator new(n); });
}

void* trackedNewArray(int size, const char* file, int line)
{
    return trackedAlloc(size, file, line, [](size_t n) { return ::operator new[](n); });
}

MemHistoryView getMemHistory()
{
    MemHistoryView view;
    g_memHistory.mutex.lock();
    for (int i = 0; i < kMemHistorySize; ++i)
        view.entries[i] = g_memHistory.entries[i];
    view.nextIndex = g_memHistory.nextIndex;
    g_memHistory.mutex.unlock();
    return view;
}
