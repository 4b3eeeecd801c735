/*
 * Works out which scheme rules each minute of a day and draws the result as text. Everything rests
 * on schemeAt, which takes the first enabled window holding the time and otherwise the default;
 * the runs and the bars both ask it for all 1440 minutes, so they cannot disagree. Window records
 * are turned into SchemeWindow values beforehand.
 */
#include "SchemeDay.h"

#include <cstdio>

#include "ISensorController.h"

namespace vtsim {

namespace {

constexpr int kCells = 48;  // half hours of a day
constexpr int kMinutesPerCell = 30;
constexpr size_t kLabelWidth = 12;

// The library compares times of day as hh * 100 + mm.
u32 timeOfDay(u32 p_nHour, u32 p_nMinute) { return p_nHour * 100 + p_nMinute; }

// The start belongs to the window and the end does not: 08:00-12:00 holds 08:00 but not 12:00, and
// an end of 24:00 (2400) still takes in 23:59. A window across midnight holds nothing, as no time
// is both at least 2200 and below 600.
bool holds(const SchemeWindow& p_stWindow, u32 p_nTime)
{
    return timeOfDay(p_stWindow.nStartHour, p_stWindow.nStartMinute) <= p_nTime &&
           p_nTime < timeOfDay(p_stWindow.nEndHour, p_stWindow.nEndMinute);
}

// A text of 12 letters or more still gets one space, so that it does not touch the bar.
std::string label(const std::string& p_strText)
{
    return p_strText + std::string(kLabelWidth > p_strText.size() ? kLabelWidth - p_strText.size() : 1, ' ');
}

std::string trimmed(std::string p_strLine)
{
    while (!p_strLine.empty() && p_strLine.back() == ' ')
        p_strLine.pop_back();
    return p_strLine;
}

}  // namespace

// The records count by position: switch, start hour, start minute, end hour, end minute. With
// fewer than five the window is left untouched.
bool windowOf(const std::vector<KeyVal>& p_vecRecords, SchemeWindow& p_stWindow)
{
    if (p_vecRecords.size() < 5)
        return false;
    p_stWindow.bEnabled = p_vecRecords[0].value != 0;
    p_stWindow.nStartHour = p_vecRecords[1].value;
    p_stWindow.nStartMinute = p_vecRecords[2].value;
    p_stWindow.nEndHour = p_vecRecords[3].value;
    p_stWindow.nEndMinute = p_vecRecords[4].value;
    return true;
}

std::string windowText(const SchemeWindow& p_stWindow)
{
    // Fits even four ten-digit numbers with their three separators and the end mark, 44 bytes.
    char szWindow[48];
    snprintf(szWindow, sizeof(szWindow), "%02u:%02u-%02u:%02u", p_stWindow.nStartHour,
             p_stWindow.nStartMinute, p_stWindow.nEndHour, p_stWindow.nEndMinute);
    return szWindow;
}

// Where windows overlap, the lowest index wins. The plan's known list needs an entry for each
// window.
int schemeAt(const DayPlan& p_stPlan, u32 p_nHour, u32 p_nMinute)
{
    u32 nNow = timeOfDay(p_nHour, p_nMinute);
    for (size_t i = 0; i < p_stPlan.windows.size(); ++i)
        if (p_stPlan.known[i] && p_stPlan.windows[i].bEnabled && holds(p_stPlan.windows[i], nNow))
            return static_cast<int>(i);
    return p_stPlan.nDefault;
}

// Neighbouring minutes of one scheme grow into a single run whose end is exclusive, so the runs
// cover 0 to 1440 without gaps.
std::vector<DayRun> dayRuns(const DayPlan& p_stPlan)
{
    std::vector<DayRun> vecRuns;
    for (int nMinute = 0; nMinute < 24 * 60; ++nMinute) {
        int nScheme = schemeAt(p_stPlan, static_cast<u32>(nMinute / 60), static_cast<u32>(nMinute % 60));
        if (!vecRuns.empty() && vecRuns.back().nScheme == nScheme)
            vecRuns.back().nEndMinute = nMinute + 1;
        else
            vecRuns.push_back({nScheme, nMinute, nMinute + 1});
    }
    return vecRuns;
}

std::string windowRefusal(int p_nCode)
{
    switch (p_nCode) {
    case SNS_WINDOW_START_LATE: return "its start is after 24:00";
    case SNS_WINDOW_END_LATE: return "its end is after 24:00";
    case SNS_WINDOW_INVERTED: return "its start is not before its end";
    default: return "";
    }
}

std::vector<std::string> dayBars(const DayPlan& p_stPlan, u32 p_nHour, u32 p_nMinute, u32 p_nSecond)
{
    size_t nRows = p_stPlan.windows.size() + 1;
    std::vector<std::string> vecBars(nRows, std::string(kCells, ' '));
    for (int nMinute = 0; nMinute < 24 * 60; ++nMinute) {
        u32 nHour = static_cast<u32>(nMinute / 60), nMin = static_cast<u32>(nMinute % 60);
        int nCell = nMinute / kMinutesPerCell;
        int nSelected = schemeAt(p_stPlan, nHour, nMin);
        // The default has the last row, whatever its number; other schemes use their index as the
        // row.
        size_t nSelectedRow = nSelected == p_stPlan.nDefault ? nRows - 1 : static_cast<size_t>(nSelected);
        // One selected minute marks the whole half hour and replaces a '-'. With scheme 0 at
        // 08:00-08:10, cell 16 is '#' both in its row and in the default's.
        vecBars[nSelectedRow][nCell] = '#';
        // An enabled window that holds the minute but lost to another scheme shows '-', only in a
        // blank cell so that a '#' stays.
        for (size_t i = 0; i < p_stPlan.windows.size(); ++i)
            if (i != nSelectedRow && p_stPlan.known[i] && p_stPlan.windows[i].bEnabled &&
                holds(p_stPlan.windows[i], timeOfDay(nHour, nMin)) && vecBars[i][nCell] == ' ')
                vecBars[i][nCell] = '-';
    }
    std::vector<std::string> vecLines = {label("hour") +
                                         "0     3     6     9     12    15    18    21    24"};
    for (size_t i = 0; i < p_stPlan.windows.size(); ++i)
        if (p_stPlan.known[i] && p_stPlan.windows[i].bEnabled)
            vecLines.push_back(trimmed(label("scheme " + std::to_string(i)) + vecBars[i]));
    // The default's row is left out when windows cover the whole day.
    if (vecBars.back().find('#') != std::string::npos)
        vecLines.push_back(trimmed(label("scheme " + std::to_string(p_stPlan.nDefault)) + vecBars.back()));
    char szNow[32];
    snprintf(szNow, sizeof(szNow), "^ %02u:%02u:%02u", p_nHour, p_nMinute, p_nSecond);
    // 13:45 is minute 825, so the caret stands under cell 27.
    size_t nCell = static_cast<size_t>(p_nHour * 60 + p_nMinute) / kMinutesPerCell;
    vecLines.push_back(label("device time") + std::string(nCell, ' ') + szNow);
    return vecLines;
}

}  // namespace vtsim
