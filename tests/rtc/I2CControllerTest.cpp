// The bus controller against the simulated "/dev/i2c-2": its messages, its
// system-log record, and the byte protocol as the bus log shows it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CaptureStdout.h"
#include "DeviceSandbox.h"
#include "I2CController.h"
#include "RtcTestSupport.h"
#include "SystemLogger.h"

using rtctest::transfers;
using vt::captureStdout;

namespace {

// Drives an I2CController against a simulated bus and checks three things: its return values, the
// exact text it prints, and the events the bus recorded. SetUp gives each test a cleared device
// and a bus with the default configuration; a test that needs faults or register values resets the
// bus again before it opens the controller. openController then leaves one "open" as event 0, so
// the slave selection and the transfers of the first access start at event 1.
class I2CControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(i2csim::reset(i2csim::Config()));
    }

    std::unique_ptr<I2CController> openController()
    {
        auto controller = std::make_unique<I2CController>();
        EXPECT_TRUE(controller->openDevice());
        return controller;
    }
};

TEST_F(I2CControllerTest, OpensBusTwoWhateverTheName)
{
    I2CController controller;
    controller.m_strDeviceName = "/dev/i2c-0";
    // The open has to succeed, without a word, although the name was changed beforehand.
    EXPECT_EQ(captureStdout([&] { EXPECT_TRUE(controller.openDevice()); }), "");
    auto events = rtctest::busEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].strOp, "open");
}

TEST_F(I2CControllerTest, SecondOpenReportsAndKeepsTheDevice)
{
    auto controller = openController();
    // A second open counts as success but must not reach the bus: the event count below stays at
    // one.
    EXPECT_EQ(captureStdout([&] { EXPECT_TRUE(controller->openDevice()); }),
              "i2c device has been opened !\n");
    EXPECT_EQ(rtctest::busEvents().size(), 1u);
}

TEST_F(I2CControllerTest, CloseAndDestroyWhileClosed)
{
    auto controller = openController();
    EXPECT_EQ(captureStdout([&] { controller->closeDevice(); }), "");
    EXPECT_EQ(captureStdout([&] { controller->closeDevice(); }), "i2c device has been closeed !\n");
    // The destructor takes the same closing path, so destroying a closed controller prints the
    // message once more.
    EXPECT_EQ(captureStdout([&] { controller.reset(); }), "i2c device has been closeed !\n");
    EXPECT_EQ(rtctest::busEvents().back().strOp, "close");
}

TEST_F(I2CControllerTest, DestroyWhileOpenClosesSilently)
{
    auto controller = openController();
    EXPECT_EQ(captureStdout([&] { controller.reset(); }), "");
    EXPECT_EQ(rtctest::busEvents().back().strOp, "close");
}

TEST_F(I2CControllerTest, MissingBusFailsWithMessageAndSystemLogRecord)
{
    // The logger has to be ready before the open that fails, as that is when the record is
    // written.
    ASSERT_TRUE(getSystemLogger().init("/tmp/system.log", 10240, 3));
    i2csim::Config config;
    config.bMissing = true;
    // Replaces the working bus that SetUp prepared.
    ASSERT_TRUE(i2csim::reset(config));
    I2CController controller;
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(controller.openDevice()); }),
              "error open i2c Device failed!\n");
    std::string log = vt::readFile("/tmp/system.log");
    EXPECT_NE(log.find(",[LowLevel] open i2c Device failed,in I2CController,line 44\n"), std::string::npos)
        << log;
    // The failed descriptor (-1) is what the accesses then use.
    uint8_t value = 0;
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(controller.readReg(0x32, 0x10, &value)); }),
              rtctest::badDescriptorMessage());
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(controller.writeReg(0x32, 0x10, 1)); }),
              rtctest::badDescriptorMessage());
}

TEST_F(I2CControllerTest, WriteIsOneTwoByteTransferAfterTheSlaveSelection)
{
    auto controller = openController();
    EXPECT_TRUE(controller->writeReg(0x32, 0x17, 0xAB));
    auto events = rtctest::busEvents();
    // Event 0 is the open, 1 the slave selection and 2 the write, which carries register number
    // and value together.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].strOp, "slave_force");
    EXPECT_EQ(events[1].bytes, std::vector<int>{0x32});
    EXPECT_EQ(events[2].strOp, "write");
    EXPECT_EQ(events[2].bytes, (std::vector<int>{0x17, 0xAB}));
    EXPECT_EQ(i2csim::registers()[0x17], 0xAB);
}

TEST_F(I2CControllerTest, ReadIsAOneByteWriteThenASeparateOneByteRead)
{
    i2csim::Config config;
    // Register and value in hex: register 0x31 holds 0x5A before the read.
    config.strRegs = "31=5a";
    ASSERT_TRUE(i2csim::reset(config));
    auto controller = openController();
    uint8_t value = 0;
    EXPECT_TRUE(controller->readReg(0x32, 0x31, &value));
    EXPECT_EQ(value, 0x5A);
    auto events = rtctest::busEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].strOp, "slave_force");
    EXPECT_EQ(events[2].strOp, "write");
    EXPECT_EQ(events[2].bytes, std::vector<int>{0x31});
    EXPECT_EQ(events[3].strOp, "read");
    EXPECT_EQ(events[3].bytes, std::vector<int>{0x5A});
}

// For the two counts, -1 means that no such failure is injected and 0 that the very first transfer
// of that kind fails.
struct FailureCase {
    const char* pszName;
    long nFailReadAfter;
    long nFailWriteAfter;
    int nAddress;
    const char* pszWriteOutput;  // of writeReg
    const char* pszReadOutput;  // of readReg
};

// A failing write breaks readReg as well, since it first writes the register number; a failing
// read leaves writeReg untouched. Address 0x33 is valid but nobody answers there (error 6), while
// 0x80 lies above the 7-bit limit of 0x7F and is refused at the selection (error 22).
const FailureCase kFailureCases[] = {
    {"WriteFails", -1, 0, 0x32, "write i2c error 5! \n", "write i2c error 5! \n"},
    {"ReadFails", 0, -1, 0x32, "", "read i2c error 5! \n"},
    {"NoDeviceAtAddress", -1, -1, 0x33, "write i2c error 6! \n", "write i2c error 6! \n"},
    {"AddressOutOfRange", -1, -1, 0x80, "wrong slave address! 22\n", "wrong slave address! 22\n"},
};

class I2CControllerFailureTest : public I2CControllerTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(I2CControllerFailureTest, PrintsTheErrorAndFails)
{
    const FailureCase& c = GetParam();
    i2csim::Config config;
    config.nFailReadAfter = c.nFailReadAfter;
    config.nFailWriteAfter = c.nFailWriteAfter;
    ASSERT_TRUE(i2csim::reset(config));
    auto controller = openController();
    // Success is derived from the expected text: writeReg returns true exactly in the cases where
    // it prints nothing.
    bool writeExpected = *c.pszWriteOutput == '\0';
    EXPECT_EQ(captureStdout([&] { EXPECT_EQ(controller->writeReg(c.nAddress, 0x20, 1), writeExpected); }),
              c.pszWriteOutput);
    uint8_t value = 0;
    EXPECT_EQ(captureStdout([&] { EXPECT_FALSE(controller->readReg(c.nAddress, 0x20, &value)); }),
              c.pszReadOutput);
}

INSTANTIATE_TEST_SUITE_P(Bus, I2CControllerFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& p_stInfo) {
                             // Becomes the end of the test's name, so it must be unique and hold
                             // only letters, digits and underscores.
                             return p_stInfo.param.pszName;
                         });

// A slave selection and its transfer are never split by another thread's
// access: a thread talking to an absent slave must not steal the chip's
// transfers.
TEST_F(I2CControllerTest, SelectionAndTransferStayTogetherAcrossThreads)
{
    auto controller = openController();
    constexpr int kRounds = 300;
    std::atomic<int> chipFailures{0};
    std::atomic<int> ghostSuccesses{0};
    // Stdout belongs to the whole process, so one capture spans both threads, and both are joined
    // inside it to keep late output from escaping.
    std::string output = captureStdout([&] {
        std::thread chip([&] {
            uint8_t value = 0;
            for (int i = 0; i < kRounds; ++i)
                if (!controller->readReg(0x32, 0x10, &value))
                    ++chipFailures;
        });
        std::thread ghost([&] {
            for (int i = 0; i < kRounds; ++i)
                if (controller->writeReg(0x40, 0x10, 0))
                    ++ghostSuccesses;
        });
        chip.join();
        ghost.join();
    });
    // Had the other thread selected 0x40 between this thread's selection and its transfer, the
    // read would have gone to the absent slave and failed.
    EXPECT_EQ(chipFailures, 0);
    // A success here would mean that a write meant for 0x40 landed on the chip.
    EXPECT_EQ(ghostSuccesses, 0);
    EXPECT_EQ(i2csim::registers()[0x10], 0x00);
    std::string ghostFailures;
    for (int i = 0; i < kRounds; ++i)
        ghostFailures += "write i2c error 6! \n";
    // All 300 messages must be there, each whole and with nothing from the chip's thread between
    // them.
    EXPECT_EQ(output, ghostFailures);
}

}  // namespace
