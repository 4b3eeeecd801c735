// The simulated RTC bus: the chip's calendar, its flag and stop bits, and
// the C library calls the library takes over, called directly.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>

#include "DeviceSandbox.h"
#include "I2cSim.h"

using i2csim::ChipTime;
using i2csim::Rx8010Model;

namespace {

ChipTime parsed(const char* p_pText)
{
    // The time starts zeroed, so a text that does not parse fails the test here and still returns
    // a defined value. EXPECT is used because ASSERT cannot leave a function that returns a value.
    ChipTime t{};
    EXPECT_TRUE(i2csim::parseChipTime(p_pText, &t)) << p_pText;
    return t;
}

struct TickCase {
    const char* pszBefore;
    const char* pszAfter;
};

// Each row is one tick. The rows cover a leap February (2024) and a plain one (2023), the ends of
// a month and a year, and the two-digit year wrapping from 2099 to 2000. The last number is the
// weekday, which simply counts on from 6 to 0 and is not worked out from the date: 4 becomes 5
// even across the wrap to 2000.
const TickCase kTickCases[] = {
    {"2024-01-01 00:00:09 1", "2024-01-01 00:00:10 1"}, {"2024-01-01 00:59:59 1", "2024-01-01 01:00:00 1"},
    {"2024-02-28 23:59:59 3", "2024-02-29 00:00:00 4"}, {"2024-02-29 23:59:59 4", "2024-03-01 00:00:00 5"},
    {"2023-02-28 23:59:59 2", "2023-03-01 00:00:00 3"}, {"2024-04-30 23:59:59 2", "2024-05-01 00:00:00 3"},
    {"2024-12-31 23:59:59 2", "2025-01-01 00:00:00 3"}, {"2099-12-31 23:59:59 4", "2000-01-01 00:00:00 5"},
    {"2024-06-15 23:59:59 6", "2024-06-16 00:00:00 0"},
};

TEST(Rx8010ModelTest, TickCarriesThroughTheCalendar)
{
    for (const TickCase& c : kTickCases) {
        // A new chip for each row, so no flag or time carries over from the row before.
        Rx8010Model chip;
        chip.setTime(parsed(c.pszBefore));
        EXPECT_TRUE(chip.tick());
        EXPECT_EQ(i2csim::formatChipTime(chip.time()), c.pszAfter) << c.pszBefore;
    }
}

TEST(Rx8010ModelTest, StopHoldsTheCounters)
{
    Rx8010Model chip;
    chip.setTime(parsed("2024-01-01 00:00:09 1"));
    chip.setRegister(i2csim::kRegCtrl, i2csim::kCtrlStop);
    // With the stop bit set, tick() reports false and leaves the time alone; on a running chip it
    // reports true.
    EXPECT_FALSE(chip.tick());
    EXPECT_EQ(i2csim::formatChipTime(chip.time()), "2024-01-01 00:00:09 1");
}

TEST(Rx8010ModelTest, CountersAreBcd)
{
    Rx8010Model chip;
    chip.setTime(parsed("2040-06-15 08:30:59 5"));
    // The registers from 0x10 on hold seconds, minutes, hours, weekday, day, month and year. Each
    // decimal digit takes four bits, so 59 seconds are 0x59 and the year 2040 is stored as 0x40.
    const uint8_t expected[7] = {0x59, 0x30, 0x08, 0x05, 0x15, 0x06, 0x40};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(chip.registers()[0x10 + i], expected[i]) << i;
}

TEST(Rx8010ModelTest, WritesAndReadsAutoIncrementFromThePointer)
{
    Rx8010Model chip;
    // The first byte of a write sets the register pointer, the rest is data: 0xAA goes to 0x30 and
    // 0xBB to 0x31.
    const uint8_t write[] = {0x30, 0xAA, 0xBB};
    chip.write(write, sizeof write);
    // The data write has moved the pointer on, so a write of the address alone sets it back before
    // the read.
    const uint8_t pointer[] = {0x30};
    chip.write(pointer, 1);
    uint8_t read[2] = {};
    chip.read(read, 2);
    EXPECT_EQ(read[0], 0xAA);
    EXPECT_EQ(read[1], 0xBB);
}

// One write to the flag register while VLF is set: whether the flag is stuck, the byte written,
// and what the register holds afterwards.
struct FlagCase {
    bool bStuck;
    uint8_t nWritten;
    uint8_t nExpected;
};

const FlagCase kFlagCases[] = {
    {false, 0x00, 0x00},  // VLF cleared by a 0
    {false, 0x02, 0x02},  // a 1 keeps it
    {false, 0x01, 0x01},  // other bits as written
    {true, 0x00, 0x02},  // stuck: never clears
};

TEST(Rx8010ModelTest, VoltageLowFlagCanOnlyBeCleared)
{
    for (const FlagCase& c : kFlagCases) {
        Rx8010Model chip;
        // The flag is set straight in the model, because a write over the bus cannot raise it, as
        // the end of this test shows.
        chip.setRegister(i2csim::kRegFlag, i2csim::kFlagVlf);
        chip.setVlfStuck(c.bStuck);
        const uint8_t bytes[] = {i2csim::kRegFlag, c.nWritten};
        chip.write(bytes, sizeof bytes);
        EXPECT_EQ(chip.registers()[i2csim::kRegFlag], c.nExpected) << int(c.nWritten);
    }

    // On a new chip the flag is clear, and writing a 1 to it leaves it clear.
    Rx8010Model fresh;
    const uint8_t set[] = {i2csim::kRegFlag, i2csim::kFlagVlf};
    fresh.write(set, sizeof set);
    EXPECT_EQ(fresh.registers()[i2csim::kRegFlag], 0x00);
}

// A seconds register that takes no write: the byte stays, and the counter
// still counts; the other registers take theirs.
TEST(Rx8010ModelTest, RegisterThatTakesNoWriteKeepsItsValueAndCounts)
{
    Rx8010Model chip;
    chip.setTime(parsed("2024-02-29 13:05:09 4"));
    chip.setTakesNoWrite(i2csim::kRegSec, true);
    // One write covers two registers: 0x00 is meant for the seconds, which keep 0x09, and 0x30 for
    // the minutes, which take it. The pointer must therefore move on past the register that
    // refuses. The tick then gives 13:30:10.
    const uint8_t bytes[] = {i2csim::kRegSec, 0x00, 0x30};
    chip.write(bytes, sizeof bytes);
    EXPECT_EQ(chip.registers()[i2csim::kRegSec], 0x09);
    EXPECT_EQ(chip.registers()[i2csim::kRegMin], 0x30);
    EXPECT_TRUE(chip.tick());
    EXPECT_EQ(i2csim::formatChipTime(chip.time()), "2024-02-29 13:30:10 4");
}

class I2cSimBusTest : public testing::Test {
protected:
    void SetUp() override { vt::clearDevice(); }

    int openBus(const i2csim::Config& p_config = i2csim::Config())
    {
        // The reset comes before the open, because the settings decide how the open and all later
        // transfers behave.
        EXPECT_TRUE(i2csim::reset(p_config));
        int fd = open("/dev/i2c-2", O_RDWR);
        EXPECT_GE(fd, 0);
        return fd;
    }

    static int readRegister(int p_nFd, uint8_t p_nReg)
    {
        // Each successful call makes two transfers, the pointer write and the one-byte read; the
        // tests that count transfers rely on this. If the write fails, the read is not tried. An
        // error comes back as a negative errno, which cannot be mistaken for a register value of 0
        // to 255.
        uint8_t value = 0;
        if (write(p_nFd, &p_nReg, 1) != 1 || read(p_nFd, &value, 1) != 1)
            return -errno;
        return value;
    }
};

TEST_F(I2cSimBusTest, AnswersAtTheChipAddressOnly)
{
    i2csim::Config config;
    config.strTime = "2024-02-29 13:05:09 4";
    int fd = openBus(config);
    EXPECT_EQ(readRegister(fd, 0x10), -ENXIO);  // nothing selected yet
    ASSERT_EQ(ioctl(fd, I2C_SLAVE_FORCE, 0x32), 0);
    EXPECT_EQ(readRegister(fd, 0x10), 0x09);
    EXPECT_EQ(readRegister(fd, 0x16), 0x24);
    ASSERT_EQ(ioctl(fd, I2C_SLAVE, 0x33), 0);
    EXPECT_EQ(readRegister(fd, 0x10), -ENXIO);
    // 0x80 is the first value beyond a 7-bit address, so it is refused, and the refusal is logged.
    // The unsupported I2C_FUNCS request below fails as well but leaves no event.
    EXPECT_EQ(ioctl(fd, I2C_SLAVE_FORCE, 0x80), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ioctl(fd, I2C_FUNCS, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(close(fd), 0);
    // The log shows that an unanswered address already fails at the pointer write with errno 6
    // (ENXIO), so no read follows it. Data bytes are logged in hex without a prefix.
    EXPECT_EQ(i2csim::events(),
              (std::vector<std::string>{
                  "open " + std::to_string(fd), "write " + std::to_string(fd) + " 10 errno=6",
                  "slave_force " + std::to_string(fd) + " 0x32", "write " + std::to_string(fd) + " 10",
                  "read " + std::to_string(fd) + " 09", "write " + std::to_string(fd) + " 16",
                  "read " + std::to_string(fd) + " 24", "slave " + std::to_string(fd) + " 0x33",
                  "write " + std::to_string(fd) + " 10 errno=6",
                  "slave_force " + std::to_string(fd) + " 0x80 errno=22", "close " + std::to_string(fd)}));
}

TEST_F(I2cSimBusTest, MissingBusDoesNotOpen)
{
    i2csim::Config config;
    config.bMissing = true;
    ASSERT_TRUE(i2csim::reset(config));
    // The failure is that of a device node that does not exist.
    EXPECT_EQ(open("/dev/i2c-2", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(I2cSimBusTest, FailuresStartAfterTheGivenTransfer)
{
    i2csim::Config config;
    // Three transfers succeed and the fourth fails. Pointer writes count too, so the second call
    // gets its write through as transfer 3 and fails on its read.
    config.nFailReadAfter = 3;
    int fd = openBus(config);
    ASSERT_EQ(ioctl(fd, I2C_SLAVE_FORCE, 0x32), 0);
    EXPECT_EQ(readRegister(fd, 0x10), 0x00);  // transfers 1 and 2
    EXPECT_EQ(readRegister(fd, 0x10), -EIO);  // the read is transfer 4
    // The failed transfer is counted as well.
    EXPECT_EQ(i2csim::transferCount(), 4);
    close(fd);
}

TEST_F(I2cSimBusTest, TicksFollowTheTransferCount)
{
    i2csim::Config config;
    config.strTime = "2024-02-29 13:05:09 4";
    // A second passes after every two transfers, just before the next one. The pointer write of
    // the second call is transfer 3, so its read already sees the new second; 0x09 is followed by
    // 0x10 because the register is BCD.
    config.nTickEvery = 2;
    int fd = openBus(config);
    ASSERT_EQ(ioctl(fd, I2C_SLAVE_FORCE, 0x32), 0);
    EXPECT_EQ(readRegister(fd, 0x10), 0x09);  // 1, 2
    EXPECT_EQ(readRegister(fd, 0x10), 0x10);  // a second before 3
    EXPECT_EQ(readRegister(fd, 0x10), 0x11);  // and before 5
    close(fd);
}

TEST_F(I2cSimBusTest, LogAndImageGoToTheirFiles)
{
    i2csim::Config config;
    config.strLogPath = "/tmp/bus.log";
    config.strImagePath = "/tmp/bus.img";
    // Register and value are both hex: 0x31 starts as 0x5A.
    config.strRegs = "31=5a";
    int fd = openBus(config);
    ASSERT_EQ(ioctl(fd, I2C_SLAVE_FORCE, 0x32), 0);
    const uint8_t bytes[] = {0x17, 0xD8};
    EXPECT_EQ(write(fd, bytes, 2), 2);
    // The bus is closed before the files are read, since the expected log ends with the close
    // line.
    ASSERT_EQ(close(fd), 0);
    std::string fdText = std::to_string(fd);
    EXPECT_EQ(vt::readFile("/tmp/bus.log"), "open " + fdText + "\nslave_force " + fdText + " 0x32\nwrite " +
                                                fdText + " 17 d8\nclose " + fdText + "\n");
    std::string image = vt::readFile("/tmp/bus.img");
    // The image has one byte for each register address, so the offset is the register: 0x17 holds
    // what was written over the bus, 0x31 what the settings gave, and 0x15 the month of the
    // starting time.
    ASSERT_EQ(image.size(), 256u);
    EXPECT_EQ(static_cast<uint8_t>(image[0x17]), 0xD8);
    EXPECT_EQ(static_cast<uint8_t>(image[0x31]), 0x5A);
    EXPECT_EQ(static_cast<uint8_t>(image[0x15]), 0x01);
}

TEST_F(I2cSimBusTest, OtherFilesAreUntouched)
{
    ASSERT_TRUE(i2csim::reset(i2csim::Config()));
    ASSERT_TRUE(vt::writeFile("/tmp/plain", "abc"));
    int fd = open("/tmp/plain", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[4] = {};
    EXPECT_EQ(read(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(close(fd), 0);
    // Open, read and close of an ordinary file work as usual and leave no event.
    EXPECT_TRUE(i2csim::events().empty());
}

TEST(I2cSimRejectsTest, MalformedSettingsKeepTheDefaults)
{
    // In order: no "=", no value, a register that is not hex, a register above ff, a value above
    // ff, and a ";" between the pairs.
    const char* const kBad[] = {"1e", "1e=", "zz=01", "100=01", "1e=100", "1e=02;1f=00"};
    for (const char* regs : kBad) {
        i2csim::Config config;
        config.strRegs = regs;
        EXPECT_FALSE(i2csim::reset(config)) << regs;
    }
    i2csim::Config config;
    // The chip's years run from 2000 to 2099, so 1999 cannot be set.
    config.strTime = "1999-12-31 23:59:59 5";
    EXPECT_FALSE(i2csim::reset(config));
    // The bad time is taken out again, so that the next refusal can only come from the new
    // setting. The same is done with strVlf below.
    config.strTime = "";
    config.strVlf = "maybe";
    EXPECT_FALSE(i2csim::reset(config));
    config.strVlf = "";
    for (const char* regs : {"zz", "100", "10;11", ",10"}) {
        config.strFixedRegs = regs;
        EXPECT_FALSE(i2csim::reset(config)) << regs;
    }
    // A comma-separated list of hex registers is accepted, which also shows that no other field of
    // this config caused the refusals above.
    config.strFixedRegs = "10,1e";
    EXPECT_TRUE(i2csim::reset(config));
}

// The clock tests below call the C library's clock setters themselves: they
// run only where the sandbox has dropped the right to set the clock, from
// the effective and the bounding set.

// The requests to set the clock are recorded, never passed on (the
// sandbox has dropped the capability besides). Both the 64-bit-time
// entries this file is compiled against and the plain C names, which a
// 32-bit program built without 64-bit time binds to, are taken over.
TEST(I2cSimClockTest, RecordsEveryRequestToSetTheClock)
{
    // ASSERT ends the test before any clock setter is called if the capability is still there.
    ASSERT_TRUE(vt::clockCapabilityGone());
    ASSERT_TRUE(i2csim::reset(i2csim::Config()));
    // These seconds lie beyond 2147483647, the most a signed 32-bit time can hold, so the log must
    // keep the full 64-bit value.
    timespec requested = {2223361800, 5};
    EXPECT_EQ(clock_settime(CLOCK_REALTIME, &requested), 0);
    // The 7 microseconds are logged as 7000 nanoseconds, the unit used for clock_settime.
    timeval val = {1709211909, 7};
    EXPECT_EQ(settimeofday(&val, nullptr), 0);

    // The layout that the plain C name expects, with both members a long. The function is looked
    // up by name at run time, because a direct call would go to the entry the headers select for
    // this build.
    struct LongTimespec {
        long tv_sec;
        long tv_nsec;
    } legacy = {946684800, 0};
    using LegacyFn = int (*)(int, const LongTimespec*);
    auto plain = reinterpret_cast<LegacyFn>(dlsym(RTLD_DEFAULT, "clock_settime"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain(CLOCK_REALTIME, &legacy), 0);

    EXPECT_EQ(i2csim::events(),
              (std::vector<std::string>{"clock_settime 0 2223361800 5", "settimeofday 1709211909 7000",
                                        "clock_settime 0 946684800 0"}));
}

TEST(I2cSimClockTest, SettingTheClockCanBeMadeToFail)
{
    ASSERT_TRUE(vt::clockCapabilityGone());
    i2csim::Config config;
    config.nSetTimeErrno = EPERM;
    ASSERT_TRUE(i2csim::reset(config));
    timespec requested = {1709211909, 0};
    EXPECT_EQ(clock_settime(CLOCK_REALTIME, &requested), -1);
    EXPECT_EQ(errno, EPERM);
    // A request that is made to fail is still recorded, with the errno it got.
    EXPECT_EQ(i2csim::events(), std::vector<std::string>{"clock_settime 0 1709211909 0 errno=1"});
}

}  // namespace
