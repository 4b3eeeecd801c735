#include "PairRunner.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vt {

namespace {

std::string g_strMachine;

// One side's result: time per iteration on the clock Google Benchmark
// sized its iterations by (real time for benchmarks marked UseRealTime,
// CPU time otherwise).
struct SideRun {
    double seconds = 0;
    bool realTime = false;
    std::string error;
    std::string counters;
};

std::string plainCounters(const benchmark::UserCounters& p_counters)
{
    std::string text;
    char value[32];
    for (const auto& entry : p_counters) {
        // Rates (bytes or items per second) say nothing a ratio does not.
        if (entry.second.flags & benchmark::Counter::kIsRate)
            continue;
        snprintf(value, sizeof value, "%g", entry.second.value);
        text += (text.empty() ? "" : " ") + entry.first + "=" + value;
    }
    return text;
}

class SideReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& p_context) override
    {
        if (!g_strMachine.empty())
            return true;
        const benchmark::CPUInfo& cpu = p_context.cpu_info;
        char line[160];
        snprintf(line, sizeof line, "%d CPUs at %.0f MHz, load average", cpu.num_cpus,
                 cpu.cycles_per_second / 1e6);
        g_strMachine = line;
        for (double load : cpu.load_avg) {
            snprintf(line, sizeof line, " %.2f", load);
            g_strMachine += line;
        }
        return true;
    }

    void ReportRuns(const std::vector<Run>& p_runs) override
    {
        for (const Run& run : p_runs)
            if (run.run_type == Run::RT_Iteration)
                m_runs.push_back(run);
    }

    std::vector<Run> m_runs;
};

std::string filterFor(const std::string& p_name)
{
    std::string spec = "^";
    for (char c : p_name) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            spec += '\\';
        spec += c;
    }
    return spec + "$";
}

// The code under test prints (the sensor library always does); that goes
// to /dev/null while a side runs, as on a camera without a console, and
// the report keeps standard output.
class QuietStdout {
public:
    QuietStdout() : m_nSaved(-1)
    {
        fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0)
            return;
        m_nSaved = dup(STDOUT_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        if (m_nSaved < 0)
            return;
        dup2(m_nSaved, STDOUT_FILENO);
        close(m_nSaved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_nSaved;
};

SideRun runSide(const std::string& p_name)
{
    SideReporter reporter;
    size_t matched = 0;
    {
        QuietStdout quiet;
        matched = benchmark::RunSpecifiedBenchmarks(&reporter, filterFor(p_name));
    }
    SideRun side;
    if (matched != 1) {
        side.error = "no benchmark named " + p_name;
        return side;
    }
    if (reporter.m_runs.size() != 1) {
        side.error = p_name + " gave " + std::to_string(reporter.m_runs.size()) +
                     " runs; repetitions are the main's (--repetitions)";
        return side;
    }
    const benchmark::BenchmarkReporter::Run& run = reporter.m_runs.front();
    if (run.error_occurred) {
        side.error = p_name + ": " + run.error_message;
        return side;
    }
    side.realTime = !run.run_name.time_type.empty();
    const double perUnit = benchmark::GetTimeUnitMultiplier(run.time_unit);
    side.seconds = (side.realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) / perUnit;
    side.counters = plainCounters(run.counters);
    return side;
}

}  // namespace

// Repetitions alternate which side goes first (code, floor, floor, code,
// ...), so a drift of the machine during the run weighs on both alike.
PairRun runPair(const BenchPair& p_pair, int p_nRepetitions)
{
    PairRun result;
    for (int rep = 0; rep < p_nRepetitions; ++rep) {
        SideRun code, floor;
        if (rep % 2 == 0) {
            code = runSide(p_pair.code);
            floor = runSide(p_pair.floor);
        } else {
            floor = runSide(p_pair.floor);
            code = runSide(p_pair.code);
        }
        result.error = !code.error.empty() ? code.error : floor.error;
        if (result.error.empty() && code.realTime != floor.realTime)
            result.error = "one side is timed in real time, the other in CPU time";
        if (!result.error.empty())
            return result;
        result.samples.push_back({code.seconds, floor.seconds});
        result.counters = code.counters;
    }
    return result;
}

const std::string& machineLine() { return g_strMachine; }

}  // namespace vt
