// KelLogger::writeLog of a 100-byte record against a bare
// fopen/fwrite/fclose of the same 100 bytes. Both append to a file in the
// sandbox's private /tmp; the files are emptied now and then so they stay
// small, and the limit is high enough that the logger never rotates. File
// work is timed in real time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BenchPairs.h"
#include "SystemLogger.h"

namespace {

const char* const kLoggerPath = "/tmp/KelLoggerBench.log";
const char* const kBarePath = "/tmp/KelLoggerBench.bare";
const char* const kCategory = "bench";
// Stamp (19) + ",[" + "bench" + "] " + text + "\n" = 100 bytes.
const std::string kText(100 - 19 - 2 - 5 - 2 - 1, 't');
constexpr int kEmptyEvery = 10000;

void empty(const char* path)
{
    if (truncate(path, 0) != 0)
        remove(path);
}

void BM_BareFileWrite(benchmark::State& state)
{
    const std::string record = currentTimeString(2) + ",[" + kCategory + "] " + kText + "\n";
    int n = 0;
    for (auto _ : state) {
        FILE* file = fopen(kBarePath, "ab");
        if (file) {
            fwrite(record.data(), 1, record.size(), file);
            fclose(file);
        }
        if (++n == kEmptyEvery) {
            state.PauseTiming();
            empty(kBarePath);
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(record.size()));
    remove(kBarePath);
}
BENCHMARK(BM_BareFileWrite)->UseRealTime();

void BM_KelLoggerWriteLog(benchmark::State& state)
{
    KelLogger logger;
    logger.init(kLoggerPath, 1u << 30, 3);
    int n = 0;
    for (auto _ : state) {
        logger.writeLog(kCategory, kText.c_str());
        if (++n == kEmptyEvery) {
            state.PauseTiming();
            empty(kLoggerPath);
            n = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * 100);
    remove(kLoggerPath);
}
BENCHMARK(BM_KelLoggerWriteLog)->UseRealTime();

}  // namespace

VT_BENCH_PAIRS({"KelLogger writeLog, 100 bytes", "BM_KelLoggerWriteLog/real_time",
                "BM_BareFileWrite/real_time"});
