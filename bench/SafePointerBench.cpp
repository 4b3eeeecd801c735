// Copy + destroy of a SafePointer on one thread and on four threads sharing
// the same object, against std::shared_ptr and against the pointer's own
// design floor: a count cell guarded by a pthread mutex, locked once to
// count up and once to count down.

#include <benchmark/benchmark.h>

#include <pthread.h>

#include <memory>
#include <thread>

#include "BenchPairs.h"
#include "SafePointer.h"

namespace {

// std::shared_ptr counts without atomic operations in a process that has
// never started a thread; the camera's processes always have, so both
// pointers are measured that way whichever benchmarks run.
const bool g_bThreadStarted = [] {
    std::thread([] {}).join();
    return true;
}();

struct Payload {
    virtual ~Payload() {}
    int nValue = 0;
};

SafePointer<Payload>& sharedSafePointer()
{
    static SafePointer<Payload> s_ptr(new Payload);
    return s_ptr;
}

std::shared_ptr<Payload>& sharedStdPointer()
{
    static std::shared_ptr<Payload> s_ptr = std::make_shared<Payload>();
    return s_ptr;
}

void BM_SafePointerCopyDestroy(benchmark::State& state)
{
    const SafePointer<Payload>& ptrShared = sharedSafePointer();
    for (auto _ : state) {
        SafePointer<Payload> ptrCopy(ptrShared);
        benchmark::DoNotOptimize(ptrCopy);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SharedPtrCopyDestroy(benchmark::State& state)
{
    const std::shared_ptr<Payload>& ptrShared = sharedStdPointer();
    for (auto _ : state) {
        std::shared_ptr<Payload> ptrCopy(ptrShared);
        benchmark::DoNotOptimize(ptrCopy);
    }
    state.SetItemsProcessed(state.iterations());
}

// What a copy and a destroy cannot do without: each locks the cell, checks
// that it still counts the object, counts, and unlocks.
struct MutexCell {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    int nCount = 1;
    const void* pObject = nullptr;
};

MutexCell& sharedMutexCell()
{
    static Payload s_object;
    static MutexCell s_cell = [] {
        MutexCell cell;
        cell.pObject = &s_object;
        return cell;
    }();
    return s_cell;
}

void BM_MutexCellCopyDestroy(benchmark::State& state)
{
    MutexCell& cell = sharedMutexCell();
    const void* object = cell.pObject;
    for (auto _ : state) {
        pthread_mutex_lock(&cell.mutex);
        if (cell.pObject == object)
            ++cell.nCount;
        pthread_mutex_unlock(&cell.mutex);
        benchmark::ClobberMemory();
        pthread_mutex_lock(&cell.mutex);
        if (cell.pObject == object && --cell.nCount == 0)
            cell.pObject = nullptr;
        pthread_mutex_unlock(&cell.mutex);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_SafePointerCopyDestroy)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_SharedPtrCopyDestroy)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MutexCellCopyDestroy)->Threads(1)->Threads(4)->UseRealTime();

VT_BENCH_PAIRS({"SafePointer copy+destroy, 1 thread", "BM_SafePointerCopyDestroy/real_time/threads:1",
                "BM_SharedPtrCopyDestroy/real_time/threads:1"},
               {"SafePointer copy+destroy, 4 threads", "BM_SafePointerCopyDestroy/real_time/threads:4",
                "BM_SharedPtrCopyDestroy/real_time/threads:4"},
               {"SafePointer, mutex-cell floor, 1 thread", "BM_SafePointerCopyDestroy/real_time/threads:1",
                "BM_MutexCellCopyDestroy/real_time/threads:1"},
               {"SafePointer, mutex-cell floor, 4 threads", "BM_SafePointerCopyDestroy/real_time/threads:4",
                "BM_MutexCellCopyDestroy/real_time/threads:4"});
