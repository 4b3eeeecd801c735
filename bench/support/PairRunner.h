#pragma once
// Runs the two sides of a pair with Google Benchmark, alternately, one
// benchmark run per side and repetition.

#include <string>
#include <vector>

#include "BenchPairs.h"
#include "PairStats.h"

namespace vt {

struct PairRun {
    std::vector<PairSample> samples;  // one per repetition, in the order run
    std::string error;  // empty when every run went well
    std::string counters;  // "name=value ..." of the code side's last run
};

PairRun runPair(const BenchPair& p_pair, int p_nRepetitions);

// "15 CPUs at 2595 MHz, load average 0.52 0.40 0.33" as the first run saw
// it; empty before that.
const std::string& machineLine();

}  // namespace vt
