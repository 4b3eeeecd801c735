#pragma once
// The summary table of the pairs, one line per pair, in fixed columns so
// that the lines of several programs make one table.

#include <string>

#include "BenchPairs.h"
#include "PairStats.h"

namespace vt {

std::string reportHeader();

// p_counters are the code side's own counters, shown after the columns.
std::string reportRow(const BenchPair& p_pair, const PairStats& p_stats, const std::string& p_counters);

std::string reportFailure(const BenchPair& p_pair, const std::string& p_error);

// Seconds per iteration with three significant digits in a fitting unit:
// "8.81 ns", "12.3 us", "402 ms".
std::string formatTime(double p_seconds);

}  // namespace vt
