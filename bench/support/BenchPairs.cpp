#include "BenchPairs.h"

namespace vt {

namespace {

// Filled by static initialisers of the benchmark sources, so it must exist
// before the first of them runs.
std::vector<BenchPair>& table()
{
    static std::vector<BenchPair> s_pairs;
    return s_pairs;
}

}  // namespace

bool addBenchPairs(std::initializer_list<BenchPair> p_pairs)
{
    table().insert(table().end(), p_pairs.begin(), p_pairs.end());
    return true;
}

const std::vector<BenchPair>& benchPairs() { return table(); }

}  // namespace vt
