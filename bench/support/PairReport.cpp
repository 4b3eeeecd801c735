/*
 * Turns measured pairs into the lines of the summary table: seconds go through formatTime and
 * ratios through ratioText, so the header and the rows are laid out from strings by one shared
 * format. A failure keeps only the name column.
 */
#include "PairReport.h"

#include <cmath>
#include <cstdio>

namespace vt {

namespace {

// Pair names longer than the first column push the others to the right.
constexpr int kNameWidth = 40;
const char* const kRowFormat = "%-*s %10s %10s %7s %15s %10s";

std::string ratioText(double p_ratio)
{
    char text[32];
    snprintf(text, sizeof text, "%.2fx", p_ratio);
    return text;
}

}  // namespace

std::string formatTime(double p_seconds)
{
    struct Unit {
        double scale;
        const char* name;
    };
    static const Unit kUnits[] = {{1e9, "ns"}, {1e6, "us"}, {1e3, "ms"}, {1, "s"}};
    const Unit* unit = &kUnits[0];
    for (const Unit& u : kUnits) {
        unit = &u;
        // A value that would round to 1000 moves to the next unit: 999.7 ns prints as 1.00 us.
        // Past the last unit the loop simply ends on seconds.
        if (std::fabs(p_seconds) * u.scale < 999.5)
            break;
    }
    const double value = p_seconds * unit->scale;
    // The bounds sit where rounding would add a digit: 9.996 prints as 10.0, not 10.00.
    const int decimals = std::fabs(value) < 9.995 ? 2 : std::fabs(value) < 99.95 ? 1 : 0;
    char text[32];
    snprintf(text, sizeof text, "%.*f %s", decimals, value, unit->name);
    return text;
}

std::string reportHeader()
{
    char line[160];
    snprintf(line, sizeof line, kRowFormat, kNameWidth, "pair (median of each side)", "code", "floor",
             "ratio", "min-max ratio", "limit");
    return line;
}

std::string reportRow(const BenchPair& p_pair, const PairStats& p_stats, const std::string& p_counters)
{
    const std::string spread = ratioText(p_stats.lowest) + "-" + ratioText(p_stats.highest);
    std::string limit = "-";
    // The unrounded ratio is compared, so 3.004 against a limit of 3 prints 3.00x yet reads OVER.
    if (p_pair.limit > 0)
        limit = ratioText(p_pair.limit) + (p_stats.ratio <= p_pair.limit ? " ok" : " OVER");
    char line[256];
    snprintf(line, sizeof line, kRowFormat, kNameWidth, p_pair.name, formatTime(p_stats.code).c_str(),
             formatTime(p_stats.floor).c_str(), ratioText(p_stats.ratio).c_str(), spread.c_str(),
             limit.c_str());
    return p_counters.empty() ? line : std::string(line) + "  " + p_counters;
}

std::string reportFailure(const BenchPair& p_pair, const std::string& p_error)
{
    char line[160];
    snprintf(line, sizeof line, "%-*s ", kNameWidth, p_pair.name);
    return line + std::string("FAILED: ") + p_error;
}

}  // namespace vt
