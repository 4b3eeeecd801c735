// sy_system: exit status, the run to the end, and the time limit that ends
// the command with everything it started.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "DeviceSandbox.h"
#include "SySystem.h"

namespace {

// Under TSan, qemu-arm and a loaded machine the shell starts and dies
// slowly: the upper bound lies halfway between the limit and the command's
// own length.
double secondsOf(const std::function<void()>& p_fnWork)
{
    // The steady clock is used because a change of the system time cannot distort the span.
    auto tStart = std::chrono::steady_clock::now();
    p_fnWork();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

bool processGone(pid_t p_nPid)
{
    // Up to 200 tries 10 ms apart, about two seconds, because a killed process keeps its id until
    // it has been reaped.
    for (int i = 0; i < 200; ++i) {
        // Signal 0 delivers nothing and only tests for the process. Other errors, such as a lack
        // of permission, do not prove that it is gone.
        if (kill(p_nPid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(SySystemTest, ReturnsTheShellsExitStatus)
{
    struct Case {
        const char* szCmd;
        int nTimeout;
        int nExpected;
    };
    // 127 is the shell's own status for an unknown command. A shell that kills itself has no exit
    // status, which is reported as -1, as is a null command.
    const Case arrCases[] = {
        {"true", 30, 0},        {"exit 3", 30, 3},
        {"false", 0, 1},        {"no-such-command-anywhere 2>/dev/null", 30, 127},
        {"kill -9 $$", 30, -1},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(sy_system(c.szCmd, c.nTimeout), c.nExpected) << c.szCmd;
    }
    EXPECT_EQ(sy_system(nullptr, 30), -1);
}

TEST(SySystemTest, CommandHasRunToItsEndOnReturn)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/code/config_file"));
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor0.cfg", "x"));
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/snsversion.cfg", "v"));
    // The sleep delays the removal, so a call that returned early would still find sensor0.cfg.
    // The pattern sensor* must spare snsversion.cfg.
    EXPECT_EQ(sy_system("sleep 0.2; rm -rf /mnt/mtd/code/config*/sensor*", 30), 0);
    EXPECT_FALSE(vt::fileExists("/mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_TRUE(vt::fileExists("/mnt/mtd/code/config_file/snsversion.cfg"));
}

TEST(SySystemTest, CommandBeyondTheLimitIsKilledWithWhatItStarted)
{
    vt::clearDevice();
    testing::internal::CaptureStdout();
    int nResult = 0;
    // The shell stores the background sleep's process id and then waits, so both are still alive
    // when the limit of 1 s expires.
    double dSeconds =
        secondsOf([&nResult] { nResult = sy_system("sleep 30 & echo $! > /tmp/background.pid; wait", 1); });
    std::string strOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nResult, -1);
    EXPECT_GE(dSeconds, 0.9);
    EXPECT_LT(dSeconds, 15.0);
    EXPECT_EQ(strOutput,
              "[runtime] sy_system: \"sleep 30 & echo $! > /tmp/background.pid; wait\" did not end "
              "within 1 s, killed\n");
    std::string strPid = vt::readFile("/tmp/background.pid");
    ASSERT_FALSE(strPid.empty());
    // This id belongs to the sleep and not to the shell, so it shows that the kill reached the
    // shell's child too.
    EXPECT_TRUE(processGone(static_cast<pid_t>(std::atoi(strPid.c_str()))));
}

TEST(SySystemTest, NoLimitWaitsForTheEnd)
{
    // A limit of 0 means none: the call has to last through the whole 1.2 s.
    double dSeconds = secondsOf([] { EXPECT_EQ(sy_system("sleep 1.2", 0), 0); });
    EXPECT_GE(dSeconds, 1.1);
}
