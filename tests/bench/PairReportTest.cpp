/*
 * Checks the text of the benchmark pair report against fixed numbers, so no benchmark runs here.
 * Times are formatted on their own first; then whole rows are built from a pair and its statistics
 * and searched for their cells. The statistics are given in the order code, floor, ratio, lowest
 * and highest. A pair that could not be measured gets a failure row in place of the figures.
 */
#include "PairReport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PairReportTest, TimesInAFittingUnitWithThreeDigits)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding may move a value to the next unit: 999.7e-9 would need four digits as 1000 ns, so
    // it reads 1.00 us. Seconds have no larger unit, so 1234 keeps four.
    const Case cases[] = {
        {8.812e-9, "8.81 ns"}, {12.34e-9, "12.3 ns"}, {402.1e-9, "402 ns"}, {999.7e-9, "1.00 us"},
        {12.34e-6, "12.3 us"}, {0.4021, "402 ms"},    {3, "3.00 s"},        {1234, "1234 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, vt::formatTime(c.seconds)) << c.seconds;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(PairReportTest, RowShowsMediansRatioSpreadAndLimit)
{
    const vt::BenchPair pair = {"KelMutex Lock+Unlock", "BM_A", "BM_B", 1.5};
    const std::string row = vt::reportRow(pair, {13.2e-9, 8.8e-9, 1.5, 1.41, 1.62}, "");
    EXPECT_EQ(0u, row.find("KelMutex Lock+Unlock ")) << row;
    EXPECT_TRUE(contains(row, " 13.2 ns ")) << row;
    EXPECT_TRUE(contains(row, " 8.80 ns ")) << row;
    EXPECT_TRUE(contains(row, " 1.50x ")) << row;
    EXPECT_TRUE(contains(row, " 1.41x-1.62x ")) << row;
    // A ratio equal to the limit still passes.
    EXPECT_TRUE(contains(row, " 1.50x ok")) << row;
    // The columns line up under the header.
    const std::string header = vt::reportHeader();
    // Both sides give the column just past the cell, since " floor" has 6 characters and " 8.80
    // ns" has 8; equal ends mean right alignment.
    EXPECT_EQ(header.find(" floor") + 6, row.find(" 8.80 ns") + 8) << header << "\n" << row;
}

TEST(PairReportTest, LimitVerdictAndCounters)
{
    struct Case {
        double limit;
        double ratio;
        const char* counters;
        const char* tail;
    };
    const Case cases[] = {
        {1.5, 1.51, "", "1.50x OVER"},
        {0, 3.0, "", " -"},
        {0, 1.2, "transfers=40 extra=0", " -  transfers=40 extra=0"},
    };
    for (const Case& c : cases) {
        const vt::BenchPair pair = {"p", "BM_A", "BM_B", c.limit};
        const std::string row = vt::reportRow(pair, {1e-3, 1e-3, c.ratio, c.ratio, c.ratio}, c.counters);
        const std::string tail = c.tail;
        EXPECT_EQ(tail, row.substr(row.size() - tail.size())) << row;
    }
}

TEST(PairReportTest, FailureNamesThePairAndTheFault)
{
    const vt::BenchPair pair = {"rtcsync, valid chip", "BM_A", "BM_B"};
    const std::string row = vt::reportFailure(pair, "no benchmark named BM_A");
    EXPECT_EQ(0u, row.find("rtcsync, valid chip ")) << row;
    EXPECT_TRUE(contains(row, "FAILED: no benchmark named BM_A")) << row;
}

}  // namespace
