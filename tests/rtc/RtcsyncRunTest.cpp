// The real rtcsync binary against the simulated bus, preloaded into it (on
// the cross build: into the emulated program, not the emulator). Every run
// drops the clock capability itself as well, so that a call the simulation
// missed could not set this machine's clock.

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "ChildProgram.h"
#include "DeviceSandbox.h"

namespace {

const char* const kLogPath = "/tmp/i2c.log";
const char* const kImagePath = "/tmp/i2c.img";

struct RunResult {
    int nStatus = -1;
    std::vector<std::string> lines;  // standard output
    std::string strErr;
    std::vector<std::string> log;
    std::string strImage;
};

// The sandbox has dropped the right to set the clock, from the effective
// and the bounding set; no run starts unless that is so.
// With p_bCloseStdin the program starts without standard input, so that
// the first descriptor it opens is 0.
RunResult runRtcsync(const std::vector<std::string>& p_sim, bool p_bCloseStdin = false)
{
    for (const char* path : {kLogPath, kImagePath})
        unlink(path);
    std::vector<std::string> settings = {"TZ=UTC0", std::string("I2C_SIM_LOG=") + kLogPath,
                                         std::string("I2C_SIM_IMAGE=") + kImagePath};
    settings.insert(settings.end(), p_sim.begin(), p_sim.end());
    vt::ProgramRun program = vt::runCaptured(vt::preloadedCommand(RTCSYNC_PATH, I2C_SIM_LIB, VT_EMULATOR),
                                             vt::preloadedEnvironment(settings), "", p_bCloseStdin);
    RunResult run;
    if (!program.ran())
        return run;
    run.nStatus = program.status(1000);
    run.lines = vt::textLines(program.strOut);
    run.strErr = program.strErr;
    run.log = vt::textLines(vt::readFile(kLogPath));
    run.strImage = vt::readFile(kImagePath);
    return run;
}

std::vector<std::string> settimeLines(const RunResult& p_run)
{
    std::vector<std::string> result;
    for (const std::string& line : p_run.log)
        if (line.rfind("clock_settime", 0) == 0 || line.rfind("settimeofday", 0) == 0)
            result.push_back(line);
    return result;
}

// Every run starts on a fresh device, and only once the clock capability is gone.
class RtcsyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vt::clockCapabilityGone());
        vt::clearDevice();
    }
};

const char* const kBeforeAdjust = "Befor Adjust,LocalTime is :";
const char* const kClosed = "i2c device has been closeed !";

struct RunCase {
    const char* pszName;
    std::vector<std::string> sim;
    int nStatus;
    std::vector<std::string> lines;  // a line ending in '*' is matched up to it
    std::vector<std::string> settime;
};

const RunCase kRunCases[] = {
    {"LeapDay",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4"},
     0,
     {"RTCTime is :2024-2-29 13:5:9 weekday(4) ", kClosed, std::string(kBeforeAdjust) + "*"},
     {"clock_settime 0 1709211909 0"}},
    {"BusMissing",
     {"I2C_SIM_MISSING=1"},
     255,
     {"error open i2c Device failed!", "error open the I2C Device!", kClosed},
     {}},
    {"VlfSetResetsTo2000",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_VLF=set"},
     0,
     {"RTCTime is :2000-1-1 0:0:0 weekday(0) ", kClosed, std::string(kBeforeAdjust) + "*"},
     {"clock_settime 0 946684800 0"}},
    {"VlfStuck",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_VLF=stuck"},
     255,
     {"init the RTCDriver error !", kClosed},
     {}},
    // The reset after the voltage loss fails at the seconds' read-back.
    {"SecondsTakeNoWrite",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_VLF=set", "I2C_SIM_FIXED_REGS=10"},
     255,
     {"init the RTCDriver error !", kClosed},
     {}},
    // The control values, and the look at STOP after them, fail.
    {"ControlWriteFails",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_FAIL_WRITE_AFTER=2"},
     255,
     {"write i2c error 5! ", "write i2c error 5! ", "init the RTCDriver error !", kClosed},
     {}},
    // The flag (2 transfers) and the control registers (12) pass; the
    // first read of the time fails.
    {"ReadFailsInGetTime",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_FAIL_READ_AFTER=14"},
     255,
     {"read i2c error 5! ", "get time from RTCDriver error", kClosed},
     {}},
    // A second passes between the seconds' two digits (transfers 15-18).
    {"TornSecondsDigits",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_TICK_AT=17"},
     0,
     {"RTCTime is :2024-2-29 13:5:10 weekday(4) ", kClosed, std::string(kBeforeAdjust) + "*"},
     {"clock_settime 0 1709211910 0"}},
    // ... or between the seconds and the minutes, on New Year's Eve.
    {"TornNewYear",
     {"I2C_SIM_TIME=2024-12-31 23:59:59 2", "I2C_SIM_TICK_AT=19"},
     0,
     {"RTCTime is :2025-1-1 0:0:0 weekday(3) ", kClosed, std::string(kBeforeAdjust) + "*"},
     {"clock_settime 0 1735689600 0"}},
    // A second passes every four transfers: no read of the time holds.
    {"TimeNeverHoldsStill",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_TICK_EVERY=4"},
     255,
     {"get time from RTCDriver error", kClosed},
     {}},
    {"Year2040",
     {"I2C_SIM_TIME=2040-06-15 08:30:00 5"},
     0,
     {"RTCTime is :2040-6-15 8:30:0 weekday(5) ", kClosed, std::string(kBeforeAdjust) + "*"},
     {"clock_settime 0 2223361800 0"}},
    {"ClockCannotBeSet",
     {"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_SETTIME_ERRNO=1"},
     255,
     {"RTCTime is :2024-2-29 13:5:9 weekday(4) ", "set the system clock error: Operation not permitted (1)",
      kClosed},
     {"clock_settime 0 1709211909 0 errno=1"}},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.pszName; }

class RtcsyncRunTest : public RtcsyncTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RtcsyncRunTest, PrintsSetsTheClockAndExits)
{
    const RunCase& c = GetParam();
    RunResult run = runRtcsync(c.sim);
    EXPECT_EQ(run.nStatus, c.nStatus);
    ASSERT_EQ(run.lines.size(), c.lines.size()) << testing::PrintToString(run.lines);
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const std::string& want = c.lines[i];
        if (!want.empty() && want.back() == '*')
            EXPECT_EQ(run.lines[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << run.lines[i];
        else
            EXPECT_EQ(run.lines[i], want);
    }
    EXPECT_EQ(settimeLines(run), c.settime);
    EXPECT_EQ(run.strErr, "");
}

INSTANTIATE_TEST_SUITE_P(Rtcsync, RtcsyncRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

// The chip's time registers are checked before anything is set: each field
// just inside and just outside its range, BCD digits above 9, and the day
// against its month, on a chip otherwise at 2024-02-29 13:05:09, weekday 4.
// A refused time prints one line naming the register and its field's bits.
struct RegisterCase {
    const char* pszName;
    const char* pszRegs;
    const char* pszLine;  // "RTCTime is :..." when the clock is set
};

const RegisterCase kRegisterCases[] = {
    {"SecondsAt59", "10=59", "RTCTime is :2024-2-29 13:5:59 weekday(4) "},
    {"SecondsAt60", "10=60", "RTC register SEC(0x10) holds 0x60: not a valid time"},
    {"SecondsUnitsDigitA", "10=0a", "RTC register SEC(0x10) holds 0x0a: not a valid time"},
    {"SecondsAndMinutesGarbled", "10=7f,11=5a", "RTC register SEC(0x10) holds 0x7f: not a valid time"},
    {"MinutesAt59", "11=59", "RTCTime is :2024-2-29 13:59:9 weekday(4) "},
    {"MinutesAt60", "11=60", "RTC register MIN(0x11) holds 0x60: not a valid time"},
    {"HoursAt23", "12=23", "RTCTime is :2024-2-29 23:5:9 weekday(4) "},
    {"HoursAt24", "12=24", "RTC register HOUR(0x12) holds 0x24: not a valid time"},
    {"DayAt1", "14=01", "RTCTime is :2024-2-1 13:5:9 weekday(4) "},
    {"DayAt0", "14=00", "RTC register DAY(0x14) holds 0x00: not a valid time"},
    {"JanuaryThe31st", "15=01,14=31", "RTCTime is :2024-1-31 13:5:9 weekday(4) "},
    {"JanuaryThe32nd", "15=01,14=32", "RTC register DAY(0x14) holds 0x32: not a valid time"},
    {"AprilThe30th", "15=04,14=30", "RTCTime is :2024-4-30 13:5:9 weekday(4) "},
    {"AprilThe31st", "15=04,14=31", "RTC register DAY(0x14) holds 0x31: not a valid time"},
    {"LeapDayOf2000", "16=00", "RTCTime is :2000-2-29 13:5:9 weekday(4) "},
    {"February29thOf2023", "16=23", "RTC register DAY(0x14) holds 0x29: not a valid time"},
    {"MonthAt12", "15=12", "RTCTime is :2024-12-29 13:5:9 weekday(4) "},
    {"MonthAt13", "15=13", "RTC register MONTH(0x15) holds 0x13: not a valid time"},
    {"MonthAt0", "15=00", "RTC register MONTH(0x15) holds 0x00: not a valid time"},
    {"YearAt99", "16=99,14=28", "RTCTime is :2099-2-28 13:5:9 weekday(4) "},
    {"YearTensDigitA", "16=a0", "RTC register YEAR(0x16) holds 0xa0: not a valid time"},
    // The weekday is only printed, as it always was.
    {"WeekdayIsNotChecked", "13=07", "RTCTime is :2024-2-29 13:5:9 weekday(7) "},
};

void PrintTo(const RegisterCase& p_case, std::ostream* p_pOut) { *p_pOut << p_case.pszRegs; }

class RtcsyncRegisterTest : public RtcsyncTest, public testing::WithParamInterface<RegisterCase> {};

TEST_P(RtcsyncRegisterTest, SetsTheClockOnlyFromAValidTime)
{
    const RegisterCase& c = GetParam();
    RunResult run =
        runRtcsync({"I2C_SIM_TIME=2024-02-29 13:05:09 4", std::string("I2C_SIM_REGS=") + c.pszRegs});
    const bool valid = std::string(c.pszLine).rfind("RTCTime is :", 0) == 0;
    std::vector<std::string> lines = {c.pszLine, kClosed};
    if (valid && run.lines.size() == 3) {
        EXPECT_EQ(run.lines[2].rfind(kBeforeAdjust, 0), 0u) << run.lines[2];
        run.lines.pop_back();
    }
    EXPECT_EQ(run.lines, lines);
    EXPECT_EQ(run.nStatus, valid ? 0 : 255);
    EXPECT_EQ(settimeLines(run).size(), valid ? 1u : 0u);
    EXPECT_EQ(run.strErr, "");
}

INSTANTIATE_TEST_SUITE_P(Registers, RtcsyncRegisterTest, testing::ValuesIn(kRegisterCases),
                         [](const testing::TestParamInfo<RegisterCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

using RtcsyncRunDetailTest = RtcsyncTest;

// Both controllers use the plain byte protocol: the slave is selected
// before each access, a register write is one two-byte transfer and a
// register read a one-byte write followed by a one-byte read.
TEST_F(RtcsyncRunDetailTest, UsesTheByteProtocolOnBothControllers)
{
    RunResult run = runRtcsync({"I2C_SIM_TIME=2024-02-29 13:05:09 4"});
    ASSERT_EQ(run.nStatus, 0);
    int opens = 0;
    int transfers = 0;
    for (size_t i = 0; i < run.log.size(); ++i) {
        const std::string& line = run.log[i];
        if (line.rfind("open ", 0) == 0)
            ++opens;
        if (line.rfind("slave_force ", 0) != 0)
            continue;
        ASSERT_LT(i + 1, run.log.size());
        EXPECT_NE(line.find(" 0x32"), std::string::npos) << line;
        std::istringstream next(run.log[i + 1]);
        std::string op, fd, reg, value;
        next >> op >> fd >> reg >> value;
        ASSERT_EQ(op, "write") << run.log[i + 1];
        ++transfers;
        if (!value.empty())
            continue;  // a register write: number and value in one transfer
        ASSERT_LT(i + 2, run.log.size());
        std::istringstream read(run.log[i + 2]);
        std::string readOp, readFd, byte, extra;
        read >> readOp >> readFd >> byte >> extra;
        EXPECT_EQ(readOp, "read") << run.log[i + 2];
        EXPECT_EQ(readFd, fd);
        EXPECT_FALSE(byte.empty());
        EXPECT_TRUE(extra.empty()) << run.log[i + 2];
        ++transfers;
    }
    EXPECT_EQ(opens, 2);
    // The flag 2, the control registers 12, the time 26, and the seconds'
    // second read 4.
    EXPECT_EQ(transfers, 44);
}

TEST_F(RtcsyncRunDetailTest, ChipAfterAVoltageLossRunsFrom2000WithItsControlValues)
{
    RunResult run =
        runRtcsync({"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_VLF=set", "I2C_SIM_REGS=1f=40"});
    ASSERT_EQ(run.nStatus, 0);
    ASSERT_EQ(run.strImage.size(), 256u);
    auto reg = [&](int p_nIndex) { return static_cast<uint8_t>(run.strImage[p_nIndex]); };
    const uint8_t time[7] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(reg(0x10 + i), time[i]) << i;
    EXPECT_EQ(reg(0x17), 0xD8);
    EXPECT_EQ(reg(0x30), 0x00);
    EXPECT_EQ(reg(0x31), 0x08);
    EXPECT_EQ(reg(0x1E) & 0x02, 0);  // VLF cleared
    EXPECT_EQ(reg(0x1F) & 0x40, 0);  // running
}

// A chip whose reset after a voltage loss cannot be completed is left
// counting, with the flag set, so that the next start tries again; also
// when an earlier start left it stopped.
TEST_F(RtcsyncRunDetailTest, ChipWhoseTimeCannotBeResetIsLeftCounting)
{
    for (const char* regs : {"", "1f=40"}) {
        RunResult run = runRtcsync({"I2C_SIM_TIME=2024-02-29 13:05:09 4", "I2C_SIM_VLF=set",
                                    "I2C_SIM_FIXED_REGS=10", std::string("I2C_SIM_REGS=") + regs});
        EXPECT_EQ(run.nStatus, 255) << regs;
        ASSERT_EQ(run.strImage.size(), 256u);
        EXPECT_EQ(run.strImage[0x1E] & 0x02, 0x02) << regs;  // VLF still set
        EXPECT_EQ(run.strImage[0x1F] & 0x40, 0) << regs;  // running
        int resets = 0;
        for (const std::string& line : run.log)
            resets += line.find(" 1f 4") != std::string::npos && line.rfind("write", 0) == 0;
        EXPECT_EQ(resets, 4) << regs;
    }
}

TEST_F(RtcsyncRunDetailTest, BeforeAdjustShowsTheTimeAtProgramStart)
{
    time_t before = time(nullptr);
    RunResult run = runRtcsync({"I2C_SIM_TIME=2040-06-15 08:30:00 5"});
    time_t after = time(nullptr);
    ASSERT_EQ(run.nStatus, 0);
    ASSERT_EQ(run.lines.size(), 3u);
    tm shown = {};
    int weekday = -1;
    ASSERT_EQ(sscanf(run.lines[2].c_str(), "Befor Adjust,LocalTime is :%d-%d-%d %d:%d:%d weekday(%d) ",
                     &shown.tm_year, &shown.tm_mon, &shown.tm_mday, &shown.tm_hour, &shown.tm_min,
                     &shown.tm_sec, &weekday),
              7)
        << run.lines[2];
    shown.tm_year -= 1900;
    shown.tm_mon -= 1;
    time_t start = timegm(&shown);
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    EXPECT_EQ(weekday, shown.tm_wday);
}

// Started without standard input, the program gets descriptor 0 for its
// own controller's bus, which is as good as any other.
TEST_F(RtcsyncRunDetailTest, RunsWithStandardInputClosed)
{
    RunResult run = runRtcsync({"I2C_SIM_TIME=2024-02-29 13:05:09 4"}, true);
    EXPECT_EQ(run.nStatus, 0);
    ASSERT_EQ(run.lines.size(), 3u) << testing::PrintToString(run.lines);
    EXPECT_EQ(run.lines[0], "RTCTime is :2024-2-29 13:5:9 weekday(4) ");
    EXPECT_EQ(settimeLines(run), std::vector<std::string>{"clock_settime 0 1709211909 0"});
    EXPECT_NE(std::find(run.log.begin(), run.log.end(), "open 0"), run.log.end())
        << testing::PrintToString(run.log);
}

}  // namespace
