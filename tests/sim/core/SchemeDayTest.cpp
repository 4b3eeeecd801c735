// The day as the sensor thread selects the schemes: the lowest enabled
// window that holds the time wins, the default scheme where none does, and
// the bars the schemes command draws of it.

#include <gtest/gtest.h>

#include "SchemeDay.h"

namespace {

vtsim::SchemeWindow window(bool p_bEnabled, u32 p_nStartHour, u32 p_nStartMinute, u32 p_nEndHour,
                           u32 p_nEndMinute)
{
    return {p_bEnabled, p_nStartHour, p_nStartMinute, p_nEndHour, p_nEndMinute};
}

// Day 08:00-18:00 in scheme 0, evening 18:00-24:00 in scheme 1, scheme 2
// disabled, scheme 3 overlapping the day from 12:15; 4 is the default.
vtsim::DayPlan shippedEvening()
{
    vtsim::DayPlan stPlan;
    stPlan.windows = {window(true, 8, 0, 18, 0), window(true, 18, 0, 24, 0), window(false, 0, 0, 24, 0),
                      window(true, 12, 15, 20, 0)};
    stPlan.known = {true, true, true, true};
    stPlan.nDefault = 4;
    return stPlan;
}

TEST(SchemeDay, TheLowestEnabledWindowHoldingTheTimeWins)
{
    vtsim::DayPlan stPlan = shippedEvening();
    const struct {
        u32 nHour, nMinute;
        int nScheme;
    } kCases[] = {{0, 0, 4},   {7, 59, 4}, {8, 0, 0},  {12, 30, 0},
                  {17, 59, 0}, {18, 0, 1}, {19, 0, 1}, {23, 59, 1}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.nScheme, vtsim::schemeAt(stPlan, c.nHour, c.nMinute)) << c.nHour << ":" << c.nMinute;

    // A file that gives no window takes no part.
    stPlan.known[0] = false;
    EXPECT_EQ(3, vtsim::schemeAt(stPlan, 12, 30));
    EXPECT_EQ(4, vtsim::schemeAt(stPlan, 9, 0));
}

TEST(SchemeDay, TheDayAsRunsOfOneScheme)
{
    // The page draws these: every minute falls in exactly one run.
    std::vector<vtsim::DayRun> vecRuns = vtsim::dayRuns(shippedEvening());
    std::vector<std::vector<int>> vecGot;
    for (const vtsim::DayRun& stRun : vecRuns)
        vecGot.push_back({stRun.nScheme, stRun.nStartMinute, stRun.nEndMinute});
    EXPECT_EQ((std::vector<std::vector<int>>{{4, 0, 480}, {0, 480, 1080}, {1, 1080, 1440}}), vecGot);

    vtsim::DayPlan stNone;
    stNone.nDefault = 4;
    ASSERT_EQ(1u, vtsim::dayRuns(stNone).size());
    EXPECT_EQ(1440, vtsim::dayRuns(stNone)[0].nEndMinute);
}

TEST(SchemeDay, BarsOfTheDayWithTheDeviceTime)
{
    std::vector<std::string> vecExpected = {
        "hour        0     3     6     9     12    15    18    21    24",
        "scheme 0                    ####################",
        "scheme 1                                        ############",
        "scheme 3                            ----------------",
        "scheme 4    ################",
        "device time                                        ^ 19:30:05",
    };
    std::vector<std::string> vecBars = vtsim::dayBars(shippedEvening(), 19, 30, 5);
    EXPECT_EQ(vecExpected, vecBars);
    for (const std::string& strLine : vecBars)
        EXPECT_LE(strLine.size(), 80u) << strLine;

    // No default row where the windows cover the day; a window that holds no
    // time (start not before end) shows nothing.
    vtsim::DayPlan stWhole;
    stWhole.windows = {window(true, 0, 0, 24, 0), window(true, 20, 0, 8, 0)};
    stWhole.known = {true, true};
    stWhole.nDefault = 2;
    EXPECT_EQ((std::vector<std::string>{"hour        0     3     6     9     12    15    18    21    24",
                                        "scheme 0    ################################################",
                                        "scheme 1", "device time ^ 00:00:00"}),
              vtsim::dayBars(stWhole, 0, 0, 0));
}

}  // namespace
