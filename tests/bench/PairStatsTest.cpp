#include "PairStats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PairStatsTest, MedianOfOddAndEvenCounts)
{
    struct Case {
        std::vector<double> values;
        double median;
    };
    const Case cases[] = {
        {{7}, 7},
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 2.5},
        {{5, 5, 1, 9, 5, 0}, 5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.median, vt::median(c.values)) << c.values.size() << " values";
}

struct StatsCase {
    const char* name;
    std::vector<vt::PairSample> samples;
    vt::PairStats expected;
};

class PairStatsCases : public testing::TestWithParam<StatsCase> {};

TEST_P(PairStatsCases, MediansRatioAndSpread)
{
    const StatsCase& c = GetParam();
    const vt::PairStats s = vt::pairStats(c.samples);
    EXPECT_DOUBLE_EQ(c.expected.code, s.code);
    EXPECT_DOUBLE_EQ(c.expected.floor, s.floor);
    EXPECT_DOUBLE_EQ(c.expected.ratio, s.ratio);
    EXPECT_DOUBLE_EQ(c.expected.lowest, s.lowest);
    EXPECT_DOUBLE_EQ(c.expected.highest, s.highest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairStatsCases,
    testing::Values(StatsCase{"OneRepetition", {{3, 2}}, {3, 2, 1.5, 1.5, 1.5}},
                    // The ratio of the medians is not the median of the ratios.
                    StatsCase{"RatioOfMedians", {{2, 1}, {3, 2}, {10, 4}}, {3, 2, 1.5, 1.5, 2.5}},
                    // Each repetition's ratio keeps its own two sides: sorting
                    // the sides first would give 1x and 2x here.
                    StatsCase{"RepetitionsStayPaired", {{1, 2}, {4, 1}}, {2.5, 1.5, 2.5 / 1.5, 0.5, 4}}),
    [](const testing::TestParamInfo<StatsCase>& p_stInfo) { return p_stInfo.param.name; });

}  // namespace
