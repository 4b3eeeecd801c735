#include "PairRunner.h"

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The sides in the order they ran: one letter per call of a benchmark
// function (Google Benchmark calls it again while it sizes the run).
std::string g_strOrder;

void spin(benchmark::State& p_state, int p_nRounds)
{
    g_strOrder += p_nRounds > 100 ? 'L' : 'S';
    for (auto _ : p_state)
        for (int i = 0; i < p_nRounds; ++i)
            benchmark::DoNotOptimize(i);
}

void BM_Short(benchmark::State& state) { spin(state, 20); }
void BM_Long(benchmark::State& state)
{
    spin(state, 2000);
    state.counters["rounds"] = 2000;
    state.SetItemsProcessed(state.iterations());
}
void BM_Failing(benchmark::State& state)
{
    for (auto _ : state)
        state.SkipWithError("no device");
}

BENCHMARK(BM_Short)->MinTime(0.01);
BENCHMARK(BM_Long)->MinTime(0.01);
BENCHMARK(BM_Short)->MinTime(0.01)->UseRealTime();
BENCHMARK(BM_Failing)->MinTime(0.01);

const char* const kShort = "BM_Short/min_time:0.010";
const char* const kLong = "BM_Long/min_time:0.010";

TEST(PairRunnerTest, OneSamplePerRepetitionWithTheCodeSidesCounters)
{
    const vt::PairRun run = vt::runPair({"spin", kLong, kShort}, 3);
    ASSERT_EQ("", run.error);
    ASSERT_EQ(3u, run.samples.size());
    for (const vt::PairSample& s : run.samples) {
        EXPECT_GT(s.floor, 0);
        EXPECT_GT(s.code, s.floor);  // a hundred times the work
    }
    // Rates such as items per second are left out.
    EXPECT_EQ("rounds=2000", run.counters);
    EXPECT_NE("", vt::machineLine());
}

std::string withoutRepeats(const std::string& p_text)
{
    std::string out;
    for (char c : p_text)
        if (out.empty() || out.back() != c)
            out += c;
    return out;
}

TEST(PairRunnerTest, SidesAlternateWhichGoesFirst)
{
    g_strOrder.clear();
    const vt::PairRun run = vt::runPair({"spin", kLong, kShort}, 4);
    ASSERT_EQ("", run.error);
    EXPECT_EQ("LSLSL", withoutRepeats(g_strOrder));  // L S | S L | L S | S L
}

TEST(PairRunnerTest, FaultsNameTheSide)
{
    struct Case {
        const char* code;
        const char* floor;
        const char* error;
    };
    const Case cases[] = {
        {"BM_Missing", kShort, "no benchmark named BM_Missing"},
        {kShort, "BM_Short", "no benchmark named BM_Short"},  // the name is the whole name
        {"BM_Failing/min_time:0.010", kShort, "BM_Failing/min_time:0.010: no device"},
        {"BM_Short/min_time:0.010/real_time", kShort,
         "one side is timed in real time, the other in CPU time"},
    };
    for (const Case& c : cases) {
        const vt::PairRun run = vt::runPair({"pair", c.code, c.floor}, 2);
        EXPECT_EQ(c.error, run.error) << c.code << " against " << c.floor;
        EXPECT_TRUE(run.samples.empty());
    }
}

}  // namespace
