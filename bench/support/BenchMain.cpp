// Entry point of every benchmark program. Benchmarks write the device's
// fixed paths (/mnt/mtd/..., /tmp/...), so, like the tests, they run only
// inside the device sandbox (tools/bench starts them there).
//
//   NameBench [--repetitions=N] [--pairs=REGEX] [--summary=FILE] [--benchmark_...]
//
// Runs every pair (or those whose name matches REGEX) N times, the sides
// alternating, prints one line per pair to standard output and, with
// --summary, appends the same lines to FILE (the header only to an empty
// file). Exits with 1 when a pair could not be measured.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "BenchPairs.h"
#include "DeviceSandbox.h"
#include "PairReport.h"
#include "PairRunner.h"

namespace {

struct Options {
    int nRepetitions = 10;  // even, so that each side goes first equally often
    std::string strPairs;
    std::string strSummary;
};

bool valueOf(const char* p_arg, const char* p_name, std::string& p_value)
{
    const size_t len = strlen(p_name);
    if (strncmp(p_arg, p_name, len) != 0 || p_arg[len] != '=')
        return false;
    p_value = p_arg + len + 1;
    return true;
}

bool parseRepetitions(const std::string& p_text, int& p_nRepetitions)
{
    char* end = nullptr;
    const long n = strtol(p_text.c_str(), &end, 10);
    if (p_text.empty() || *end != '\0' || n < 1 || n > 1000)
        return false;
    p_nRepetitions = static_cast<int>(n);
    return true;
}

// What Google Benchmark left of the arguments must all be ours.
bool parseOptions(int argc, char** argv, Options& p_options)
{
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (valueOf(argv[i], "--repetitions", value)) {
            if (!parseRepetitions(value, p_options.nRepetitions))
                return false;
            continue;
        }
        if (valueOf(argv[i], "--pairs", p_options.strPairs) ||
            valueOf(argv[i], "--summary", p_options.strSummary))
            continue;
        return false;
    }
    return true;
}

bool validPattern(const std::string& p_pattern)
{
    try {
        std::regex check(p_pattern);
    } catch (const std::regex_error&) {
        return false;
    }
    return true;
}

void appendToSummary(const std::string& p_path, const std::string& p_line)
{
    FILE* file = fopen(p_path.c_str(), "a");
    if (!file)
        return;
    fseek(file, 0, SEEK_END);
    if (ftell(file) == 0)
        fprintf(file, "%s\n", vt::reportHeader().c_str());
    fprintf(file, "%s\n", p_line.c_str());
    fclose(file);
}

// Runs the selected pairs and prints their lines; the number that failed,
// or -1 when none was selected.
int runPairs(const char* p_program, const Options& p_options)
{
    const std::regex select(p_options.strPairs);
    printf("%s\n", vt::reportHeader().c_str());
    fflush(stdout);
    int nRun = 0;
    int nFailed = 0;
    for (const vt::BenchPair& pair : vt::benchPairs()) {
        if (!std::regex_search(pair.name, select))
            continue;
        ++nRun;
        const vt::PairRun run = vt::runPair(pair, p_options.nRepetitions);
        std::string line;
        if (run.error.empty()) {
            line = vt::reportRow(pair, vt::pairStats(run.samples), run.counters);
        } else {
            line = vt::reportFailure(pair, run.error);
            ++nFailed;
        }
        printf("%s\n", line.c_str());
        fflush(stdout);
        if (!p_options.strSummary.empty())
            appendToSummary(p_options.strSummary, line);
    }
    if (nRun == 0) {
        fprintf(stderr, "%s: no pair matches \"%s\"\n", p_program, p_options.strPairs.c_str());
        return -1;
    }
    printf("(%d repetitions per side, sides alternating; %s)\n", p_options.nRepetitions,
           vt::machineLine().c_str());
    return nFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!vt::inDeviceSandbox()) {
        fprintf(stderr,
                "%s: refusing to run outside the device sandbox; "
                "start it through tools/bench or tools/sandbox\n",
                argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options) || !validPattern(options.strPairs)) {
        fprintf(stderr,
                "usage: %s [--repetitions=N] [--pairs=REGEX] [--summary=FILE] "
                "[Google Benchmark options]\n",
                argv[0]);
        return 2;
    }
    const int nFailed = runPairs(argv[0], options);
    benchmark::Shutdown();
    return nFailed == 0 ? 0 : 1;
}
