#pragma once
// What a pair's repetitions add up to: the median of each side, the ratio
// of the medians, and how far the ratios of single repetitions spread.

#include <vector>

namespace vt {

// One repetition: seconds per iteration of each side, run back to back.
struct PairSample {
    double code;
    double floor;
};

struct PairStats {
    double code;  // median seconds per iteration
    double floor;  // median seconds per iteration
    double ratio;  // code / floor of the medians
    double lowest;  // smallest code / floor of one repetition
    double highest;  // largest code / floor of one repetition
};

double median(std::vector<double> p_values);

// p_samples must not be empty.
PairStats pairStats(const std::vector<PairSample>& p_samples);

}  // namespace vt
