#include "PairStats.h"

#include <algorithm>

namespace vt {

double median(std::vector<double> p_values)
{
    if (p_values.empty())
        return 0;
    std::sort(p_values.begin(), p_values.end());
    const size_t mid = p_values.size() / 2;
    if (p_values.size() % 2 == 1)
        return p_values[mid];
    return (p_values[mid - 1] + p_values[mid]) / 2;
}

// The spread pairs each repetition's sides with each other, not the sorted
// sides: a repetition's two runs saw the same state of the machine.
PairStats pairStats(const std::vector<PairSample>& p_samples)
{
    std::vector<double> code, floor, ratios;
    for (const PairSample& s : p_samples) {
        code.push_back(s.code);
        floor.push_back(s.floor);
        ratios.push_back(s.code / s.floor);
    }
    PairStats stats;
    stats.code = median(code);
    stats.floor = median(floor);
    stats.ratio = stats.code / stats.floor;
    stats.lowest = *std::min_element(ratios.begin(), ratios.end());
    stats.highest = *std::max_element(ratios.begin(), ratios.end());
    return stats;
}

}  // namespace vt
