// The device clock run fast: a day's scheme switches, printed as the sensor
// thread makes them, in a few seconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// A script's sleep and a person's watch both show what happens meanwhile.
class VtsimClock : public testing::TestWithParam<const char*> {};

TEST_P(VtsimClock, FastClockShowsTheSwitchesOfAnEvening)
{
    vt::clearDevice();
    // Day scheme 0 until 18:00, evening scheme 1 until midnight; from 17:50
    // at four device hours per second the evening begins and ends in 1.6 s.
    simtest::Run stRun =
        simtest::runVtsim({"-c", "mode manual; set KEY_SCHEME_END_HOUR 18; flush; scheme 1; "
                                 "set-text (8000,1)(8001,18)(8003,24); flush; scheme 0; mode auto; "
                                 "clock fast 240 17:50; " +
                                     std::string(GetParam()) + " 4; clock real"});
    ASSERT_EQ(0, stRun.nStatus) << stRun.strErr;
    std::vector<std::string> vecSwitches;
    for (const std::string& strLine : stRun.outLines())
        if (strLine.rfind("[scheme]", 0) == 0)
            vecSwitches.push_back(strLine);
    ASSERT_EQ(2u, vecSwitches.size()) << stRun.strOut;
    EXPECT_TRUE(simtest::lineMatches("[scheme] 0 -> 1 at device time 18:{*}", vecSwitches[0]))
        << vecSwitches[0];
    EXPECT_TRUE(simtest::lineMatches("[scheme] 1 -> 0 at device time 0{*}", vecSwitches[1]))
        << vecSwitches[1];
    std::vector<std::string> vecOut = stRun.outLines();
    EXPECT_NE(vecOut.end(), std::find_if(vecOut.begin(), vecOut.end(), [](const std::string& p_strLine) {
                  // The time shown has moved on from 17:50 by as long as it took to print.
                  return simtest::lineMatches(
                      "device time {*} 1{*} (fast, 240 device minutes per second from {*} 17:50:00)",
                      p_strLine);
              }));
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimClock, testing::Values("watch", "sleep"),
                         [](const testing::TestParamInfo<const char*>& p_stInfo) {
                             return std::string(p_stInfo.param);
                         });

// A scheme chosen in automatic mode lasts until the sensor thread's next
// pass when the clock selects another: the shell says so, and the switch
// back comes at that pass.
TEST(VtsimClockSelects, ASchemeChosenInAutomaticModeIsSaidToBeLeft)
{
    vt::clearDevice();
    simtest::Run stRun = simtest::runVtsim(
        {"--stepped", "-q", "-c", "scheme 2; mode manual; scheme 1; mode auto; scheme 0; scheme 3; wait 1"});
    ASSERT_EQ(0, stRun.nStatus) << stRun.strErr;
    EXPECT_EQ((std::vector<std::string>{
                  "scheme 2 is current, mode 1 (automatic: the clock selects the scheme)",
                  "the clock selects scheme 0 now and switches to it at the sensor thread's next pass (mode "
                  "manual keeps scheme 2)",
                  "mode 0 (manual)", "scheme 1 is current, mode 0 (manual)",
                  "mode 1 (automatic: the clock selects the scheme)",
                  "scheme 0 is current, mode 1 (automatic: the clock selects the scheme)",
                  "scheme 3 is current, mode 1 (automatic: the clock selects the scheme)",
                  "the clock selects scheme 0 now and switches to it at the sensor thread's next pass (mode "
                  "manual keeps scheme 3)",
                  "[scheme] 3 -> 0 at device time 00:00:01"}),
              stRun.outLines());
}

}  // namespace
