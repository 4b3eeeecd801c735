#pragma once
// The schemes over a day as the sensor thread sees them: each user
// scheme's enable switch and time window, read as the library reads them
// (the first five records of a scheme), and the scheme the clock selects
// at a time of day. The shell's schemes bar and the settings page draw it.

#include <string>
#include <vector>

#include "SensorTypes.h"

namespace vtsim {

struct SchemeWindow {
    bool bEnabled = false;
    u32 nStartHour = 0;
    u32 nStartMinute = 0;
    u32 nEndHour = 0;
    u32 nEndMinute = 0;
};

// From the first five records of a scheme; false when it has fewer.
bool windowOf(const std::vector<KeyVal>& p_vecRecords, SchemeWindow& p_stWindow);
// "08:00-18:00".
std::string windowText(const SchemeWindow& p_stWindow);

// What the clock goes by: the windows of the user schemes by their
// number, and whether each is known (a damaged file gives none).
struct DayPlan {
    std::vector<SchemeWindow> windows;
    std::vector<bool> known;
    int nDefault = 0;  // the factory default scheme, selected where no window holds
};

// The scheme the sensor thread selects at hh:mm: the lowest enabled user
// scheme whose window [start, end) holds it, else the default scheme.
int schemeAt(const DayPlan& p_stPlan, u32 p_nHour, u32 p_nMinute);

// The day as the clock goes through it: the stretches, in minutes of the
// day [start, end), in each of which it selects one scheme.
struct DayRun {
    int nScheme;
    int nStartMinute;
    int nEndMinute;
};
std::vector<DayRun> dayRuns(const DayPlan& p_stPlan);

// Why flush refuses a window, by the SNS_WINDOW_ code it returns; empty
// for any other code.
std::string windowRefusal(int p_nCode);

// The day as text bars, one character per half hour: a row for each
// enabled scheme ('#' where the clock selects it, '-' where its window
// holds but a lower scheme wins), one for the default scheme where it is
// selected, an hour scale above and the device time marked below. Every
// line fits 80 columns.
std::vector<std::string> dayBars(const DayPlan& p_stPlan, u32 p_nHour, u32 p_nMinute, u32 p_nSecond);

}  // namespace vtsim
