// Cost of saving one scheme of 85 records with keyValToFile against the
// floor of a power-cut-safe save: a bare write, fsync and rename of the
// same bytes, and an fsync of the folder so the new name survives too.
// Most of either is waiting for the flash (fsync), so both are timed in
// real time.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "Folders.h"
#include "SensorFile.h"

namespace {

constexpr u32 kRecords = 85;

std::vector<KeyVal> scheme()
{
    std::vector<KeyVal> kv(kRecords);
    for (u32 i = 0; i < kRecords; ++i)
        kv[i] = {8000 + i, i * 3};
    return kv;
}

void makeConfigDir() { vt::makeDirs(SNS_CONFIG_DIR); }

void BM_BareWriteFsyncRename(benchmark::State& state)
{
    makeConfigDir();
    auto kv = scheme();
    const char* file = SNS_CONFIG_DIR "bare.cfg";
    const char* tmp = SNS_CONFIG_DIR "bare.cfg.tmp";
    for (auto _ : state) {
        int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, kv.data(), kv.size() * sizeof(KeyVal)));
        fsync(fd);
        close(fd);
        rename(tmp, file);
        int dir = open(SNS_CONFIG_DIR, O_RDONLY | O_DIRECTORY);
        fsync(dir);
        close(dir);
    }
}
BENCHMARK(BM_BareWriteFsyncRename)->UseRealTime();

void BM_KeyValToFile(benchmark::State& state)
{
    makeConfigDir();
    auto kv = scheme();
    char file[] = SNS_CONFIG_DIR "sensor0.cfg";
    for (auto _ : state)
        keyValToFile(file, kv.data(), kRecords);
}
BENCHMARK(BM_KeyValToFile)->UseRealTime();

}  // namespace

VT_BENCH_PAIRS({"keyValToFile, 85 records", "BM_KeyValToFile/real_time",
                "BM_BareWriteFsyncRename/real_time"});
