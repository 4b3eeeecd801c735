#pragma once
// Every benchmark program compares the project's code with the bare
// operation it wraps, in pairs of Google Benchmark functions:
//
//     BENCHMARK(BM_PthreadMutexPair);
//     BENCHMARK(BM_KelMutexPair);
//     VT_BENCH_PAIRS({"KelMutex Lock+Unlock", "BM_KelMutexPair", "BM_PthreadMutexPair", 1.5});
//
// The shared main (BenchMain.cpp) runs the two sides of each pair
// alternately, repetition after repetition, and prints the median of each
// side, the ratio of the medians and the spread of the ratios of the single
// repetitions. A side is named as Google Benchmark names it, modifiers
// included ("BM_Copy/real_time/threads:4"). Only benchmarks that belong to a
// pair are run.

#include <initializer_list>
#include <vector>

namespace vt {

struct BenchPair {
    const char* name;  // the row of the summary
    const char* code;  // benchmark of the project's code
    const char* floor;  // benchmark of what the code is measured against
    double limit = 0;  // ratio code/floor the code is held to; 0: none
};

// Appends pairs to the program's table; true, for use in an initialiser.
bool addBenchPairs(std::initializer_list<BenchPair> p_pairs);

// The program's pairs in the order they were added.
const std::vector<BenchPair>& benchPairs();

}  // namespace vt

#define VT_BENCH_JOIN_(a, b) a##b
#define VT_BENCH_JOIN(a, b) VT_BENCH_JOIN_(a, b)
#define VT_BENCH_PAIRS(...)                                                                                  \
    static const bool VT_BENCH_JOIN(g_bBenchPairs, __LINE__) = vt::addBenchPairs({__VA_ARGS__})
