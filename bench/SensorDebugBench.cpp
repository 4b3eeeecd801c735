// Cost of a suppressed debug print: without the debug sign file it is one
// existence test of the file, so the floor is a bare access() call. Both
// are system calls, timed in real time.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "BenchPairs.h"
#include "SensorReport.h"

namespace {

void BM_BareAccess(benchmark::State& state)
{
    unlink(SNS_DEBUG_SIGN_FILE);
    for (auto _ : state)
        benchmark::DoNotOptimize(access(SNS_DEBUG_SIGN_FILE, F_OK));
}
BENCHMARK(BM_BareAccess)->UseRealTime();

void BM_SuppressedDebugPrint(benchmark::State& state)
{
    unlink(SNS_DEBUG_SIGN_FILE);
    int i = 0;
    for (auto _ : state)
        SNS_DEBUG("suppressed %d\n", ++i);
}
BENCHMARK(BM_SuppressedDebugPrint)->UseRealTime();

}  // namespace

VT_BENCH_PAIRS({"suppressed debug print", "BM_SuppressedDebugPrint/real_time", "BM_BareAccess/real_time"});
