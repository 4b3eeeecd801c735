// The RX8010SJ driver against the simulated chip linked into the test:
// BCD fields, range and read-back messages, the time read with ticks in
// between, the voltage-low handling and the initialisation.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "CaptureStdout.h"
#include "DeviceSandbox.h"
#include "RX8010SJ.h"
#include "RtcTestSupport.h"
#include "SystemLogger.h"

using rtctest::transfers;
using vt::captureStdout;

namespace {

// Runs the RX8010SJ driver against a simulated chip and checks return values, register contents,
// printed messages and the number and order of bus transfers. Most tests build an i2csim::Config
// with a time, register values and injected faults, hand it to start, which resets the chip and
// then opens the driver's bus, and compare afterwards. Transfer counts matter throughout: faults
// and clock ticks are placed by transfer number, so a change in how the driver reads or writes a
// field moves them to another spot. The last test goes through RTCDriver, which opens its own bus.
const std::string kGreen = "\x1b[0;32m";

// Gives a tm the layout of the simulator's time strings, so that the two can be compared as text:
// tm_year 124 and tm_mon 1 become "2024-02". The weekday comes last.
std::string formatTm(const tm& p_time)
{
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %d", p_time.tm_year + 1900, p_time.tm_mon + 1,
             p_time.tm_mday, p_time.tm_hour, p_time.tm_min, p_time.tm_sec, p_time.tm_wday);
    return text;
}

std::string chipTime() { return i2csim::formatChipTime(i2csim::chipTime()); }

// Writes to CTRL that set STOP: one per setTime round.
int stopWrites()
{
    // A one-byte write of 0x1F only names the register for a read and is left out. Of the two-byte
    // writes, {0x1F, 0x44} counts and {0x1F, 0x04} does not.
    int count = 0;
    for (const rtctest::Event& event : transfers())
        if (event.strOp == "write" && event.bytes.size() == 2 && event.bytes[0] == 0x1F &&
            (event.bytes[1] & 0x40))
            ++count;
    return count;
}

class RX8010SJTest : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        // Comes after the clearing, so that the log holds only the records of the current test.
        ASSERT_TRUE(getSystemLogger().init("/tmp/system.log", 10240, 3));
    }

    // A fresh chip with p_config, and the driver's bus opened on it.
    void start(const i2csim::Config& p_config = i2csim::Config())
    {
        // The reset comes first, so that the bus is opened on the chip with the new configuration.
        // Table tests call this once per case on the same driver object.
        ASSERT_TRUE(i2csim::reset(p_config));
        m_chip.openBus();
    }

    static i2csim::Config at(const char* p_pTime, const char* p_pRegs = "")
    {
        i2csim::Config config;
        config.strTime = p_pTime;
        config.strRegs = p_pRegs;
        return config;
    }

    // At level 3 the driver's log messages reach stdout, where the tests capture them with their
    // green prefix; at level 0 they do not appear.
    rtctest::ConsoleLevel m_console{3};
    RX8010SJ m_chip;
};

// ---- BCD fields -------------------------------------------------------

struct GetterCase {
    // Register and value in hex, as the simulator takes them; several pairs are separated by
    // commas.
    const char* pszRegs;
    int (RX8010SJ::*get)();
    int nExpected;
};

// Each value is a tens and a units digit in BCD, with neighbouring bits that must be masked off.
// Hours 0xC9 is 1100 1001: the tens are bits 4 and 5, here 0, and the units 9, so 9 results. The
// weekday uses the low three bits, so 0xF5 gives 5.
const GetterCase kGetterCases[] = {
    {"10=59", &RX8010SJ::getSeconds, 59},
    {"10=d9", &RX8010SJ::getSeconds, 59},  // bit 7 is not part of the seconds
    {"11=07", &RX8010SJ::getMinutes, 7},
    {"12=23", &RX8010SJ::getHours, 23},
    {"12=c9", &RX8010SJ::getHours, 9},
    {"14=31", &RX8010SJ::getDates, 31},
    {"15=12", &RX8010SJ::getMonths, 12},
    {"15=f9", &RX8010SJ::getMonths, 19},  // tens is bit 4 only; no range check on read
    {"16=99", &RX8010SJ::getYears, 99},
    {"13=06", &RX8010SJ::getWeekDay, 6},
    {"13=f5", &RX8010SJ::getWeekDay, 5},
};

TEST_F(RX8010SJTest, GettersDecodeBcd)
{
    for (const GetterCase& c : kGetterCases) {
        start(at("", c.pszRegs));
        EXPECT_EQ((m_chip.*c.get)(), c.nExpected) << c.pszRegs;
    }
}

TEST_F(RX8010SJTest, GetterReportsMinusOneWhenTheBusFails)
{
    i2csim::Config config;
    // The first read on the bus fails, although the write of the register number before it
    // succeeds.
    config.nFailReadAfter = 0;
    start(config);
    // The error value is -1 because 0 is a valid reading of the seconds.
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(m_chip.getSeconds(), -1); }), "read i2c error 5! \n");
    EXPECT_EQ(m_chip.getWeekDay(), -1);
}

struct SetterCase {
    bool (RX8010SJ::*set)(int);
    int nValue;
    const char* pszRegs;  // the register before
    uint8_t nReg;
    uint8_t nExpected;  // the register after
};

// The old register values have bits set outside the field to show that they survive. Hours 23 on
// 0xC0 gives 0xC0 + 0x23 = 0xE3, and weekday 6 on 0xF8 gives 0xFE.
const SetterCase kSetterCases[] = {
    {&RX8010SJ::setSeconds, 59, "10=80", 0x10, 0xD9},  // bit 7 kept
    {&RX8010SJ::setSeconds, 0, "10=d9", 0x10, 0x80},  {&RX8010SJ::setMinutes, 7, "11=00", 0x11, 0x07},
    {&RX8010SJ::setHours, 23, "12=c0", 0x12, 0xE3},   {&RX8010SJ::setDates, 31, "14=00", 0x14, 0x31},
    {&RX8010SJ::setMonths, 12, "15=e0", 0x15, 0xF2},  {&RX8010SJ::setYears, 99, "16=00", 0x16, 0x99},
    {&RX8010SJ::setWeekDay, 6, "13=f8", 0x13, 0xFE},
};

TEST_F(RX8010SJTest, SettersWriteBcdAndKeepTheOtherBits)
{
    for (const SetterCase& c : kSetterCases) {
        start(at("", c.pszRegs));
        EXPECT_TRUE((m_chip.*c.set)(c.nValue)) << c.pszRegs;
        EXPECT_EQ(i2csim::registers()[c.nReg], c.nExpected) << c.pszRegs;
    }
}

TEST_F(RX8010SJTest, EachDigitIsOneReadModifyWrite)
{
    start();
    EXPECT_TRUE(m_chip.setSeconds(42));
    std::vector<std::string> lines;
    for (const rtctest::Event& event : transfers())
        lines.push_back(event.strOp + " " + std::to_string(event.bytes.size()));
    // Units and tens are written separately. For each the register number is written, the old
    // value read, and then number and new value written in one transfer, so 42 seconds take six
    // transfers. Between the two groups the register holds one new and one old digit, which is why
    // setTime stops the clock first.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"write 1", "read 1", "write 2", "write 1", "read 1", "write 2"}));
}

struct RangeCase {
    bool (RX8010SJ::*set)(int);
    int nValue;
    const char* pszMessage;
};

// Each value lies one step outside what its setter accepts. The texts are compared character for
// character, including their uneven spacing and punctuation.
const RangeCase kRangeCases[] = {
    {&RX8010SJ::setSeconds, 60, "set seconds failed. 60 is not in range is (0 - 59)\n"},
    {&RX8010SJ::setSeconds, -1, "set seconds failed. -1 is not in range is (0 - 59)\n"},
    {&RX8010SJ::setMinutes, 60, "setMinutes failed  60 is not in range(0 - 59)\n"},
    {&RX8010SJ::setHours, 24, "setHours failed , 24 is out of range (0-23)\n"},
    {&RX8010SJ::setDates, 0, "setDates failed , 0 is out of range (0-31)\n"},
    {&RX8010SJ::setDates, 32, "setDates failed , 32 is out of range (0-31)\n"},
    {&RX8010SJ::setMonths, 0, "setMonths failed , 0 is out of range (1-12)\n"},
    {&RX8010SJ::setMonths, 13, "setMonths failed , 13 is out of range (1-12)\n"},
    {&RX8010SJ::setYears, 100, "setYears failed ,100 is out of range (0-99)\n"},
    {&RX8010SJ::setWeekDay, 7, "setWeekDay failed, 7 is out of range (0-6)\n"},
    {&RX8010SJ::setWeekDay, -1, "setWeekDay failed, -1 is out of range (0-6)\n"},
};

TEST_F(RX8010SJTest, SettersRejectOutOfRangeValuesWithoutBusAccess)
{
    for (const RangeCase& c : kRangeCases) {
        start();
        EXPECT_EQ(captureStdout([&] { EXPECT_FALSE((m_chip.*c.set)(c.nValue)); }), kGreen + c.pszMessage);
        // The range check has to come before the first transfer; otherwise a refused value could
        // leave one digit already written.
        EXPECT_TRUE(transfers().empty()) << c.pszMessage;
    }
}

TEST_F(RX8010SJTest, RangeMessagesAreSilentUnderDefaultConsoleSettings)
{
    start();
    setConsoleLogLevel(0);
    // The level silences only the message; the value is still refused.
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.setDates(0)); }), "");
}

// Shift and width describe the field: nWidth bits, the lowest of them at bit nShift.
struct BitsCase {
    uint8_t nReg;
    int nShift;
    int nWidth;
    int nValue;
    uint8_t nBefore;
    uint8_t nAfter;
};

// In the last case bits 4 and 5 of 0xFF take the value 2, binary 10, which clears only bit 4 and
// gives 0xEF. A width of 8 replaces the whole register.
const BitsCase kBitsCases[] = {
    {0x1F, 6, 1, 1, 0x05, 0x45},    {0x1F, 6, 1, 0, 0xFF, 0xBF}, {0x1E, 1, 1, 0, 0x03, 0x01},
    {0x17, 0, 8, 0xD8, 0x12, 0xD8}, {0x12, 4, 2, 2, 0xFF, 0xEF},
};

TEST_F(RX8010SJTest, WriteBitsReplacesOnlyItsFieldAndReadBitsReadsIt)
{
    for (const BitsCase& c : kBitsCases) {
        char regs[16];
        snprintf(regs, sizeof regs, "%02x=%02x", c.nReg, c.nBefore);
        start(at("", regs));
        EXPECT_TRUE(m_chip.writeBits(c.nReg, c.nShift, c.nWidth, c.nValue)) << regs;
        EXPECT_EQ(i2csim::registers()[c.nReg], c.nAfter) << regs;
        // No case expects -1, so a readBits that reports success without storing a value is
        // noticed.
        int out = -1;
        EXPECT_TRUE(m_chip.readBits(c.nReg, c.nShift, c.nWidth, &out));
        EXPECT_EQ(out, c.nValue) << regs;
    }
}

TEST_F(RX8010SJTest, WriteBitsDoesNotWriteWhenItsReadFails)
{
    i2csim::Config config;
    config.nFailReadAfter = 0;
    start(config);
    // Without the old value the neighbouring bits are unknown, so the driver must give up rather
    // than write.
    captureStdout([&] { EXPECT_FALSE(m_chip.writeBits(0x17, 0, 8, 0xD8)); });
    ASSERT_EQ(transfers().size(), 2u);  // the register number, then the failed read
    EXPECT_EQ(i2csim::registers()[0x17], 0x00);
}

// ---- calendar ---------------------------------------------------------

struct DaysCase {
    int nYear;
    // Counted from 1, unlike tm_mon. A month outside 1 to 12 has 0 days instead of being an error.
    int nMonth;
    int nDays;
};

// 1900 and 2100 divide by 100 but not by 400 and so have no leap day; 2000 divides by 400 and has
// one.
const DaysCase kDaysCases[] = {
    {1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29},  {2100, 2, 28},  {2023, 2, 28}, {2024, 1, 31}, {2024, 4, 30},
    {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30}, {2024, 12, 31}, {2024, 0, 0},  {2024, 13, 0},
};

TEST_F(RX8010SJTest, DaysOfMonthFollowsTheGregorianLeapRules)
{
    for (const DaysCase& c : kDaysCases)
        EXPECT_EQ(RX8010SJ::daysOfMonth(c.nYear, c.nMonth), c.nDays) << c.nYear << "-" << c.nMonth;
}

struct TimeCase {
    const char* pszChip;
    const char* pszExpected;
    int nYday;
};

// The day of the year counts from 0. 29 February comes after 31 + 28 days and is 59; 1 March is 60
// in the leap year 2024 but 59 in 2023. 15 June 2040 is 152 days for January to May plus 14, so
// 166.
const TimeCase kTimeCases[] = {
    {"2024-02-29 13:05:09 4", "2024-02-29 13:05:09 4", 59},
    {"2024-03-01 00:00:00 5", "2024-03-01 00:00:00 5", 60},
    {"2000-03-01 00:00:00 3", "2000-03-01 00:00:00 3", 60},
    {"2023-03-01 12:00:00 3", "2023-03-01 12:00:00 3", 59},
    {"2024-12-31 23:59:59 2", "2024-12-31 23:59:59 2", 365},
    {"2040-06-15 08:30:00 5", "2040-06-15 08:30:00 5", 166},
    {"2000-01-01 00:00:00 6", "2000-01-01 00:00:00 6", 0},
};

TEST_F(RX8010SJTest, GetTimeFillsTheTmWithDayOfYear)
{
    for (const TimeCase& c : kTimeCases) {
        start(at(c.pszChip));
        tm t = {};
        // Set to a wrong value first, to show that getTime itself writes the 0.
        t.tm_isdst = 1;
        ASSERT_TRUE(m_chip.getTime(&t)) << c.pszChip;
        EXPECT_EQ(formatTm(t), c.pszExpected);
        EXPECT_EQ(t.tm_yday, c.nYday) << c.pszChip;
        EXPECT_EQ(t.tm_isdst, 0);
        // Seven fields (four transfers each, the weekday two) and the
        // seconds once more to see that no second passed.
        EXPECT_EQ(transfers().size(), 30u);
    }
}

struct TornCase {
    const char* pszName;
    const char* pszChip;
    // Numbers of the transfers at which the chip's clock moves on by one second. They run on over
    // repeated passes: a pass has 30 transfers, so 33 is the third one of the second pass.
    std::vector<long> tickAt;
    const char* pszExpected;
};

// Transfers of one pass: seconds 1-4, minutes 5-8, hours 9-12, day 13-16,
// month 17-20, year 21-24, weekday 25-26, seconds again 27-30.
const TornCase kTornCases[] = {
    {"SecondsDigits", "2024-02-29 13:05:09 4", {3}, "2024-02-29 13:05:10 4"},
    {"BeforeMinutes", "2024-12-31 23:59:59 2", {5}, "2025-01-01 00:00:00 3"},
    {"BeforeDay", "2024-12-31 23:59:59 2", {13}, "2025-01-01 00:00:00 3"},
    {"BeforeYear", "2024-12-31 23:59:59 2", {21}, "2025-01-01 00:00:00 3"},
    {"BeforeSecondsCheck", "2024-12-31 23:59:59 2", {27}, "2025-01-01 00:00:00 3"},
    {"TwoPassesTorn", "2024-12-31 23:59:58 2", {3, 33}, "2025-01-01 00:00:00 3"},
    {"LeapDayEnds", "2024-02-29 23:59:59 4", {9}, "2024-03-01 00:00:00 5"},
};

class RX8010SJTornTest : public RX8010SJTest, public testing::WithParamInterface<TornCase> {};

TEST_P(RX8010SJTornTest, TimeIsConsistentWhenASecondPassesDuringTheRead)
{
    i2csim::Config config = at(GetParam().pszChip);
    config.tickAt = GetParam().tickAt;
    start(config);
    tm t = {};
    ASSERT_TRUE(m_chip.getTime(&t));
    // With a tick at transfer 3 the units 9 belong to second 09 and the tens 1 to second 10, which
    // makes 19; only the repeated read of the seconds reveals it. In "TwoPassesTorn" the ticks
    // spoil the first pass and the second, so the third pass delivers the time.
    EXPECT_EQ(formatTm(t), GetParam().pszExpected);
}

INSTANTIATE_TEST_SUITE_P(Ticks, RX8010SJTornTest, testing::ValuesIn(kTornCases),
                         [](const testing::TestParamInfo<TornCase>& p_stInfo) {
                             // The case names serve as test names, so they have to be unique and
                             // free of spaces and punctuation.
                             return p_stInfo.param.pszName;
                         });

TEST_F(RX8010SJTest, GetTimeGivesUpWhenTheTimeNeverHoldsStill)
{
    i2csim::Config config = at("2024-02-29 13:05:09 4");
    // A second passes every four transfers, so the seconds read at the end of a pass never equal
    // those read at its start.
    config.nTickEvery = 4;
    start(config);
    tm t = {};
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.getTime(&t)); }),
              kGreen + "getTime:: the time kept changing while it was read\n");
    // Three passes of 30 transfers; after that getTime returns false instead of trying for ever.
    EXPECT_EQ(transfers().size(), 90u);
}

TEST_F(RX8010SJTest, GetTimeStopsAtTheFirstFailedField)
{
    i2csim::Config config = at("2024-02-29 13:05:09 4");
    // The count covers transfers of both kinds: eight for seconds and minutes and one for the
    // hours' register number succeed, then the tenth, a read, fails.
    config.nFailReadAfter = 9;  // the hours' units
    start(config);
    tm t = {};
    t.tm_hour = -7;
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.getTime(&t)); }), "read i2c error 5! \n");
    EXPECT_EQ(t.tm_sec, 9);
    EXPECT_EQ(t.tm_min, 5);
    // The mark set above is still there: a failed field is not stored, while seconds and minutes
    // are already filled in. After a failure the tm is therefore a mixture and must not be used.
    EXPECT_EQ(t.tm_hour, -7);
    // A bus error ends the read at once; only a changed second leads to another pass.
    EXPECT_EQ(transfers().size(), 10u);
}

// ---- setting the time -------------------------------------------------

tm makeTm(int p_nYear, int p_nMonth, int p_nDay, int p_nHour, int p_nMin, int p_nSec, int p_nWday)
{
    // Takes calendar numbers and only shifts year and month to the tm's base. Nothing is
    // normalised as mktime would do, so month 13 or day 0 reaches the driver as it is.
    tm t = {};
    t.tm_year = p_nYear - 1900;
    t.tm_mon = p_nMonth - 1;
    t.tm_mday = p_nDay;
    t.tm_hour = p_nHour;
    t.tm_min = p_nMin;
    t.tm_sec = p_nSec;
    t.tm_wday = p_nWday;
    return t;
}

TEST_F(RX8010SJTest, SetTimeWritesEveryFieldWithTheClockStopped)
{
    // Bit 2 of 0x1F is set beforehand, to show that stopping and starting the clock changes only
    // the STOP bit.
    start(at("2011-11-11 11:11:11 5", "1f=04"));
    tm t = makeTm(2040, 6, 15, 8, 30, 0, 5);
    EXPECT_EQ(captureStdout([&] { EXPECT_TRUE(m_chip.setTime(&t)); }), "");
    EXPECT_EQ(chipTime(), "2040-06-15 08:30:00 5");
    EXPECT_EQ(i2csim::registers()[0x1F], 0x04);  // running again, other bits kept
    EXPECT_EQ(stopWrites(), 1);
    // The first transfer names register 0x1F for the read-modify-write that sets STOP, so the
    // clock is halted before any field is touched.
    auto first = transfers().at(0);
    EXPECT_EQ(first.bytes, std::vector<int>{0x1F});  // STOP comes first
}

// A '|' in the text separates two messages; greenLines gives each of them the colour prefix.
struct SetTimeFailureCase {
    tm time;
    const char* pszOutput;
};

// Each time has a single bad field, which brings up two messages: the setter's own and then that
// of setTime. The year is passed on as tm_year - 100, so 2100 arrives as 100 and 1999 as -1, both
// outside 0 to 99.
const SetTimeFailureCase kSetTimeFailures[] = {
    {makeTm(2024, 1, 1, 0, 0, 60, 1),
     "set seconds failed. 60 is not in range is (0 - 59)\n|set seconds failed.\n"},
    {makeTm(2024, 1, 1, 0, -1, 0, 1),
     "setMinutes failed  -1 is not in range(0 - 59)\n|set minutes failed..the valid range is (0 - 59)\n"},
    {makeTm(2024, 1, 1, 24, 0, 0, 1),
     "setHours failed , 24 is out of range (0-23)\n|set hours failed..the valid range is (0 - 23)\n"},
    {makeTm(2024, 1, 0, 0, 0, 0, 1),
     "setDates failed , 0 is out of range (0-31)\n|set date failed..the valid range is (1 - 31)\n"},
    {makeTm(2024, 13, 1, 0, 0, 0, 1),
     "setMonths failed , 13 is out of range (1-12)\n|set months failed..the valid range is (0 - 11)\n"},
    {makeTm(2100, 1, 1, 0, 0, 0, 1),
     "setYears failed ,100 is out of range (0-99)\n|set year(100) failed..the valid range is (0 - 99)\n"},
    {makeTm(1999, 1, 1, 0, 0, 0, 1),
     "setYears failed ,-1 is out of range (0-99)\n|set year(-1) failed..the valid range is (0 - 99)\n"},
    {makeTm(2024, 1, 1, 0, 0, 0, 7),
     "setWeekDay failed, 7 is out of range (0-6)\n|set weekday failed..the valid range is (0 - 6)\n"},
};

// Puts the colour code in front of each piece between bars and drops the bars, so "a|b" becomes
// green a, green b. The line ends are part of the pieces.
std::string greenLines(const std::string& p_joined)
{
    std::string result;
    size_t start = 0;
    while (start <= p_joined.size()) {
        size_t bar = p_joined.find('|', start);
        result += kGreen + p_joined.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        // The last piece has no bar behind it; this is where the loop ends.
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return result;
}

TEST_F(RX8010SJTest, SetTimeRejectsAFieldAndLeavesTheClockStopped)
{
    for (const SetTimeFailureCase& c : kSetTimeFailures) {
        start(at("2011-11-11 11:11:11 5"));
        EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.setTime(&c.time)); }), greenLines(c.pszOutput));
        // setTime does not start the clock again after a refused field, so after a false result
        // the caller has a stopped chip.
        EXPECT_EQ(i2csim::registers()[0x1F] & 0x40, 0x40) << c.pszOutput;
    }
}

TEST_F(RX8010SJTest, SetTimeReportsAReadBackMismatch)
{
    i2csim::Config config = at("2011-11-11 11:11:11 5");
    // STOP: transfers 1-3; the seconds' two digits 4-9; the read-back 10-11.
    config.nFailReadAfter = 10;
    start(config);
    tm t = makeTm(2024, 2, 29, 13, 5, 9, 4);
    // All writes went through; only the read for comparison fails. getSeconds then returns -1,
    // which differs from 9 and is reported as a mismatch.
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.setTime(&t)); }),
              "read i2c error 5! \n" + kGreen + "set seconds to 9,but get seconds is -1.\n");
    EXPECT_EQ(i2csim::registers()[0x1F] & 0x40, 0x40);
}

TEST_F(RX8010SJTest, SetTimeFailsSilentlyWhenTheClockCannotBeStopped)
{
    i2csim::Config config;
    config.nFailWriteAfter = 0;
    start(config);
    tm t = makeTm(2024, 2, 29, 13, 5, 9, 4);
    // Even the first write fails, so STOP is not set. The one line printed is the controller's;
    // setTime adds none of its own.
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.setTime(&t)); }), "write i2c error 5! \n");
}

// ---- voltage-low flag and initialisation ------------------------------

TEST_F(RX8010SJTest, ValidChipKeepsItsTimeAndGetsItsControlValues)
{
    // The registers start with values that differ from what init must leave, and with STOP set, so
    // each check below proves a write.
    start(at("2024-02-29 13:05:09 4", "1f=40,30=ff,31=00"));
    EXPECT_TRUE(m_chip.init());
    EXPECT_EQ(chipTime(), "2024-02-29 13:05:09 4");
    auto regs = i2csim::registers();
    EXPECT_EQ(regs[0x17], 0xD8);
    EXPECT_EQ(regs[0x30], 0x00);
    EXPECT_EQ(regs[0x31], 0x08);
    EXPECT_EQ(regs[0x1F], 0x00);
    // The flag (one read), then four read-modify-writes.
    EXPECT_EQ(transfers().size(), 14u);
    // As the voltage-low flag is clear, the time must not be reset, and hence the clock must not
    // be stopped.
    EXPECT_EQ(stopWrites(), 0);
}

TEST_F(RX8010SJTest, ClearableVlfResetsTheChipOnce)
{
    i2csim::Config config = at("2024-02-29 13:05:09 4");
    // A flag that is "set" goes away when the driver clears it; a "stuck" one stays whatever is
    // written.
    config.strVlf = "set";
    start(config);
    EXPECT_TRUE(m_chip.checkVLF());
    // One reset of the time is enough, because the flag reads as clear on the next try.
    EXPECT_EQ(stopWrites(), 1);
    EXPECT_EQ(chipTime(), "2000-01-01 00:00:00 0");
    EXPECT_EQ(i2csim::registers()[0x1E] & 0x02, 0);
    EXPECT_EQ(i2csim::registers()[0x1F] & 0x40, 0);
}

TEST_F(RX8010SJTest, StuckVlfIsTriedFourTimes)
{
    i2csim::Config config = at("2024-02-29 13:05:09 4");
    config.strVlf = "stuck";
    start(config);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.checkVLF()); }), kGreen + "checkVLF:: VLF is 1 !\n");
    auto elapsed = std::chrono::steady_clock::now() - begin;
    // One full reset of the time for each of the four tries.
    EXPECT_EQ(stopWrites(), 4);
    EXPECT_GE(elapsed, std::chrono::milliseconds(40));  // 10 ms after each round
}

// Every step of the restart after a voltage loss is checked, and the flag
// is cleared only once the time is reset: a restart cut short leaves the
// flag set, for the next try and the next start. A failed restart is one
// of the four tries, each followed by the 10 ms wait.
struct RestartFailureCase {
    const char* pszName;
    i2csim::Config config;  // a chip with VLF set
    std::string strOutput;
    const char* pszTimeAfter;
    int nResets;  // rounds of setTime begun: writes that set STOP
    int nWaits;  // tries that found the flag set
};

// Starts from a chip with the flag set. The first argument is the number of transfers after which
// writes fail, -1 for none; the second names registers that ignore writes, the third their
// starting values.
i2csim::Config vlfSet(long p_nFailWriteAfter, const char* p_pFixedRegs = "", const char* p_pRegs = "")
{
    i2csim::Config config;
    config.strTime = "2024-02-29 13:05:09 4";
    config.strVlf = "set";
    config.nFailWriteAfter = p_nFailWriteAfter;
    config.strFixedRegs = p_pFixedRegs;
    config.strRegs = p_pRegs;
    return config;
}

// The output of a restart that goes wrong in the same way in all four tries.
std::string timesFour(const std::string& p_text) { return p_text + p_text + p_text + p_text; }

// The flag's read takes 2 transfers, the time's reset 71 more; once writes
// fail, so do reads, whose register number is a write.
const RestartFailureCase kRestartFailures[] = {
    {"SecondsTakeNoWrite", vlfSet(-1, "10"),
     timesFour(kGreen + "set seconds to 0,but get seconds is 9.\n" + kGreen +
               "checkVLF:: reset the time failed! \n") +
         kGreen + "checkVLF:: VLF is 1 !\n",
     "2024-02-29 13:05:09 4", 4, 4},
    {"TimeResetFails", vlfSet(2),
     "write i2c error 5! \n" + kGreen + "checkVLF:: reset the time failed! \n" + "write i2c error 5! \n" +
         kGreen + "checkVLF:: get VLF failed! \n " + kGreen + "checkVLF:: VLF is 1 !\n",
     "2024-02-29 13:05:09 4", 0, 1},
    {"FlagClearFails", vlfSet(73),
     "write i2c error 5! \n" + kGreen + "checkVLF:: clear VLF failed! \n" + "write i2c error 5! \n" + kGreen +
         "checkVLF:: get VLF failed! \n " + kGreen + "checkVLF:: VLF is 1 !\n",
     "2000-01-01 00:00:00 0", 1, 1},
};

// GoogleTest finds this through the parameter's namespace and prints the case's name; without it a
// failure would show the bytes of the struct.
void PrintTo(const RestartFailureCase& c, std::ostream* os) { *os << c.pszName; }

class RX8010SJRestartTest : public RX8010SJTest, public testing::WithParamInterface<RestartFailureCase> {};

TEST_P(RX8010SJRestartTest, IsTriedAgainAndLeavesTheFlagSet)
{
    const RestartFailureCase& c = GetParam();
    start(c.config);
    auto begin = std::chrono::steady_clock::now();
    // The reset's 71 transfers are 3 to stop the clock, 10 for each of six fields (two digits of 3
    // and a read-back of 2), 5 for the weekday and 3 to start again. With the flag's read that
    // makes 73, so a limit of 73 lets the whole reset pass and fails on clearing the flag, while a
    // limit of 2 fails before the clock is stopped.
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(m_chip.checkVLF()); }), c.strOutput);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(i2csim::registers()[0x1E] & 0x02, 0x02);
    EXPECT_EQ(chipTime(), c.pszTimeAfter);
    EXPECT_EQ(stopWrites(), c.nResets);
    // Only a lower bound, as a sleep may last longer than asked. A try whose flag read fails ends
    // the loop without counting here.
    EXPECT_GE(elapsed, std::chrono::milliseconds(10 * c.nWaits));
}

INSTANTIATE_TEST_SUITE_P(Chip, RX8010SJRestartTest, testing::ValuesIn(kRestartFailures),
                         [](const testing::TestParamInfo<RestartFailureCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

// Each chip init cannot prepare: one system log record, the flag as it
// was left, and the clock counting wherever the bus lets it be started.
struct InitFailureCase {
    const char* pszName;
    i2csim::Config config;
    // Text that has to occur somewhere in the log; it starts at the comma, so what the logger
    // writes before it is not compared.
    const char* pszRecord;
    int nRecords;  // the controller logs a failed open too
    int nFlagAfter;  // VLF
    int nStopAfter;  // STOP
};

i2csim::Config missingBus()
{
    i2csim::Config config;
    config.bMissing = true;
    return config;
}

i2csim::Config stuckVlf()
{
    i2csim::Config config;
    config.strVlf = "stuck";
    return config;
}

// The flag is clear here, so checkVLF passes and the failure comes from the control registers that
// init writes next.
i2csim::Config controlWriteFails()
{
    i2csim::Config config;
    config.strRegs = "1f=40";  // stopped, and it cannot be started
    config.nFailWriteAfter = 2;  // after the flag's read
    return config;
}

const char* const kVlfRecord = ",[Lowlevel] RTC(RX8010) checkVLF failed..,in RX8010SJ,line 33\n";

// A failed setTime leaves the clock stopped, yet STOP is expected to be 0 after a failed reset:
// init has to start the clock again before it returns. Only in "ControlWriteFails" does STOP stay
// set, since no write gets through any more. The missing bus gives two records, the controller's
// for the open and the driver's for the flag.
const InitFailureCase kInitFailures[] = {
    {"BusMissing", missingBus(), kVlfRecord, 2, 0, 0},
    {"VlfStuck", stuckVlf(), kVlfRecord, 1, 1, 0},
    // A reset that stops the clock and fails at the seconds' read-back.
    {"SecondsTakeNoWrite", vlfSet(-1, "10"), kVlfRecord, 1, 1, 0},
    // ... on a chip that an earlier start left stopped.
    {"SecondsTakeNoWriteOnAStoppedChip", vlfSet(-1, "10", "1f=40"), kVlfRecord, 1, 1, 0},
    {"FlagClearFails", vlfSet(73), kVlfRecord, 1, 1, 0},
    {"ControlWriteFails", controlWriteFails(),
     ",[Lowlevel] RTC(RX8010) initRTCControl failed..,in RX8010SJ,line 39\n", 1, 0, 1},
};

void PrintTo(const InitFailureCase& c, std::ostream* os) { *os << c.pszName; }

class RX8010SJInitTest : public RX8010SJTest, public testing::WithParamInterface<InitFailureCase> {};

TEST_P(RX8010SJInitTest, FailsWithOneSystemLogRecordAndTheClockCounting)
{
    const InitFailureCase& c = GetParam();
    // The capture only keeps the console quiet. start is inside it because opening a missing bus
    // prints as well.
    captureStdout([&] {
        start(c.config);
        EXPECT_FALSE(m_chip.init());
    });
    std::string log = vt::readFile("/tmp/system.log");
    EXPECT_NE(log.find(c.pszRecord), std::string::npos) << log;
    // Each record is one line, so the line ends give the number of records.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.nRecords) << log;
    auto regs = i2csim::registers();
    EXPECT_EQ((regs[0x1E] >> 1) & 1, c.nFlagAfter);
    EXPECT_EQ((regs[0x1F] >> 6) & 1, c.nStopAfter);
}

INSTANTIATE_TEST_SUITE_P(Chip, RX8010SJInitTest, testing::ValuesIn(kInitFailures),
                         [](const testing::TestParamInfo<InitFailureCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

TEST_F(RX8010SJTest, MissingBusFailsTheFirstFlagRead)
{
    std::string output = captureStdout([&] {
        start(missingBus());
        EXPECT_FALSE(m_chip.checkVLF());
    });
    // A flag that cannot be read counts as -1 and ends the check after one try, unlike a flag that
    // reads 1, which is tried four times.
    EXPECT_EQ(output, "error open i2c Device failed!\n" + rtctest::badDescriptorMessage() + kGreen +
                          "checkVLF:: get VLF failed! \n " + kGreen + "checkVLF:: VLF is -1 !\n");
}

// ---- the driver object ------------------------------------------------

TEST_F(RX8010SJTest, RTCDriverOpensItsBusInInitAndForwards)
{
    // Resets the bus without start, because the fixture's own driver would add an open to the
    // events checked below.
    ASSERT_TRUE(i2csim::reset(at("2024-02-29 13:05:09 4")));
    {
        RTCDriver driver;
        // Constructing the driver must not touch the bus; only init opens it.
        EXPECT_TRUE(rtctest::busEvents().empty());
        EXPECT_TRUE(driver.init());
        EXPECT_TRUE(driver.checkVLF());
        tm t = makeTm(2030, 1, 2, 3, 4, 5, 3);
        EXPECT_TRUE(driver.setTime(&t));
        tm back = {};
        EXPECT_TRUE(driver.getTime(&back));
        EXPECT_EQ(formatTm(back), "2030-01-02 03:04:05 3");
        // A second init takes a new controller and releases the old one.
        EXPECT_TRUE(driver.init());
    }
    // Collected after the inner block, so that the close made by the driver's destructor is among
    // the events.
    std::vector<std::string> opens;
    for (const rtctest::Event& event : rtctest::busEvents())
        if (event.strOp == "open" || event.strOp == "close")
            opens.push_back(event.strOp);
    // Both opens come before the first close: the second init opens its new controller before it
    // lets the old one go. The last close is the destructor's.
    EXPECT_EQ(opens, (std::vector<std::string>{"open", "open", "close", "close"}));
}

}  // namespace
