// Cost of a suppressed debug print: without the debug sign file it is one
// existence test of the file, so the floor is a bare access() call.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include "SensorDebug.h"

namespace {

void BM_BareAccess(benchmark::State& state)
{
    unlink(SNS_DEBUG_SIGN_FILE);
    for (auto _ : state)
        benchmark::DoNotOptimize(access(SNS_DEBUG_SIGN_FILE, F_OK));
}
BENCHMARK(BM_BareAccess);

void BM_SuppressedDebugPrint(benchmark::State& state)
{
    unlink(SNS_DEBUG_SIGN_FILE);
    int i = 0;
    for (auto _ : state)
        SNS_DEBUG("suppressed %d\n", ++i);
}
BENCHMARK(BM_SuppressedDebugPrint);

}  // namespace

BENCHMARK_MAIN();
