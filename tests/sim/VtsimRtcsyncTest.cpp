// rtcsync run from the simulator against each state of the RTC chip: what
// the program printed, its exit status and the clock it asked for, which
// the simulated bus answered without setting this machine's clock.

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// One rtcsync run: the command given to vtsim and the output it must produce, line for line. The
// lines cover what the program printed, its exit status, the clock it asked for and the bus
// transfers, in that order, so a new case needs them all.
struct ChipCase {
    const char* pszName;
    std::string strCommand;
    std::vector<std::string> lines;  // "{*}" stands for any text
};

// The text after the colon is the machine's local time, which differs from run to run, hence the
// wildcard. The spelling is matched letter by letter against the program's output.
const char* const kBefore = "  | Befor Adjust,LocalTime is :{*}";
const char* const kClosed = "  | i2c device has been closeed !";

// The seconds since 1970 are the chip's time read as UTC: 2024-02-29 00:00:00 is 1709164800, and
// 13:05:09 adds 47109, giving 1709211909. With the voltage-low flag set, the held date is not used
// and 2000-01-01 is asked for instead. An exit status of -1 shows as 255, its low eight bits.
const ChipCase kCases[] = {
    {"Valid",
     "rtcsync valid 2024-02-29 13:05:09",
     {"rtcsync against a running RTC chip, holding 2024-02-29 13:05:09 weekday 4:",
      "  | RTCTime is :2024-2-29 13:5:9 weekday(4) ", kClosed, kBefore, "exit status  0",
      "clock asked  2024-02-29 13:05:09 (clock_settime, 1709211909 s since 1970); the machine's clock was "
      "not set",
      "bus          44 transfers on the simulated RX8010SJ"}},
    {"WeekdayGiven",
     "rtcsync 2040-06-15 08:30 5",
     {"rtcsync against a running RTC chip, holding 2040-06-15 08:30:00 weekday 5:",
      "  | RTCTime is :2040-6-15 8:30:0 weekday(5) ", kClosed, kBefore, "exit status  0",
      "clock asked  2040-06-15 08:30:00 (clock_settime, 2223361800 s since 1970); the machine's clock was "
      "not set",
      "bus          44 transfers on the simulated RX8010SJ"}},
    {"VoltageLowFlag",
     "rtcsync vlf 2024-02-29 13:05:09",
     {"rtcsync against an RTC chip whose voltage-low flag is set, holding 2024-02-29 13:05:09 weekday 4:",
      "  | RTCTime is :2000-1-1 0:0:0 weekday(0) ", kClosed, kBefore, "exit status  0",
      "clock asked  2000-01-01 00:00:00 (clock_settime, 946684800 s since 1970); the machine's clock was not "
      "set",
      "bus          {*} transfers on the simulated RX8010SJ"}},
    {"FlagStuck",
     "rtcsync stuck 2024-02-29 13:05:09",
     {"rtcsync against an RTC chip whose voltage-low flag never clears, holding 2024-02-29 13:05:09 weekday "
      "4:",
      "  | init the RTCDriver error !", kClosed, "exit status  255 (-1)", "clock asked  none",
      "bus          {*} transfers on the simulated RX8010SJ"}},
    {"SecondsTakeNoWrite",
     "rtcsync frozen 2024-02-29 13:05:09",
     {"rtcsync against an RTC chip whose voltage-low flag is set and whose seconds take no write, holding "
      "2024-02-29 13:05:09 weekday 4:",
      "  | init the RTCDriver error !", kClosed, "exit status  255 (-1)", "clock asked  none",
      "bus          {*} transfers on the simulated RX8010SJ"}},
    {"BusMissing",
     "rtcsync missing",
     {"rtcsync against a bus without its device:", "  | error open i2c Device failed!",
      "  | error open the I2C Device!", kClosed, "exit status  255 (-1)", "clock asked  none",
      "bus          0 transfers on the simulated RX8010SJ"}},
};

class VtsimRtcsync : public testing::TestWithParam<ChipCase> {};

TEST_P(VtsimRtcsync, ShowsWhatItPrintedItsStatusAndTheClockItAskedFor)
{
    // Checked before anything runs: rtcsync calls clock_settime, and a failed ASSERT leaves the
    // test before that can happen.
    ASSERT_TRUE(vt::clockCapabilityGone());
    vt::clearDevice();
    const ChipCase& c = GetParam();
    simtest::Run stRun = simtest::runVtsim({"-q", "-c", c.strCommand});
    // This is vtsim's own status, 0 even where rtcsync ends with 255; that one is compared as an
    // output line.
    EXPECT_EQ(0, stRun.nStatus) << stRun.strErr;
    std::vector<std::string> vecGot = stRun.outLines();
    // Must stop the test on a mismatch, since the loop indexes both vectors by the same i. It also
    // catches extra lines.
    ASSERT_EQ(c.lines.size(), vecGot.size()) << stRun.strOut;
    for (size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_TRUE(simtest::lineMatches(c.lines[i], vecGot[i]))
            << "wanted: " << c.lines[i] << "\ngot:    " << vecGot[i];
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimRtcsync, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChipCase>& p_stInfo) {
                             // Becomes the end of the test's name, so it must be unique and hold
                             // only letters, digits and underscores.
                             return p_stInfo.param.pszName;
                         });

}  // namespace
