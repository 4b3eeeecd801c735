// One lock/unlock pair of a KelMutex (validity checks, the look for a
// checker to tell, with the default checker in force) against a bare
// pthread mutex, one thread, no contention.

#include <benchmark/benchmark.h>
#include <pthread.h>

#include "BenchPairs.h"
#include "KelMutex.h"

namespace {

void BM_PthreadMutexPair(benchmark::State& state)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        benchmark::ClobberMemory();
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
}
BENCHMARK(BM_PthreadMutexPair);

void BM_KelMutexPair(benchmark::State& state)
{
    KelMutex mutex;
    for (auto _ : state) {
        mutex.Lock(__FILE__, __LINE__);
        benchmark::ClobberMemory();
        mutex.Unlock(__FILE__, __LINE__);
    }
}
BENCHMARK(BM_KelMutexPair);

void BM_KelMutexLocker(benchmark::State& state)
{
    KelMutex mutex;
    for (auto _ : state) {
        KelMutexLocker lock(mutex, __FILE__, __LINE__);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KelMutexLocker);

}  // namespace

VT_BENCH_PAIRS({"KelMutex Lock+Unlock", "BM_KelMutexPair", "BM_PthreadMutexPair", 1.5},
               {"KelMutexLocker scope", "BM_KelMutexLocker", "BM_PthreadMutexPair", 1.5});
