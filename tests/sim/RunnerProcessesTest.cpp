// The processes of vtsim test: a child gets nothing of the runner but its
// three standard files, whatever the runner's other threads hold open;
// the watchdog gives a child's exit status, ends one that outlasts its
// time (a group that ignores the request too), and ends all at once when
// the run is interrupted.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "DeviceSandbox.h"
#include "Processes.h"

namespace {

using vtsim_test::startChild;
using vtsim_test::Watchdog;

std::vector<std::string> environment() { return vtsim_test::environmentWith("/tmp"); }

TEST(RunnerProcesses, AChildGetsOnlyItsStandardFiles)
{
    vt::clearDevice();
    // A file being written, open without close-on-exec, as a copy by
    // another worker holds it.
    int nOpen = open("/tmp/being-copied", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(nOpen, 3);
    Watchdog objWatchdog;
    pid_t nChild =
        startChild({"/bin/sh", "-c", "ls /proc/self/fd"}, environment(), {"", "/tmp/fds", "/tmp/fds"});
    EXPECT_EQ(0, objWatchdog.wait(nChild, 60));
    close(nOpen);
    // 0, 1, 2 and the folder ls reads.
    std::string strFds = vt::readFile("/tmp/fds");
    EXPECT_EQ("0\n1\n2\n3\n", strFds);
}

TEST(RunnerProcesses, TheWatchdogEndsWhatOutlastsItsTime)
{
    Watchdog objWatchdog;
    EXPECT_EQ(3, objWatchdog.wait(startChild({"/bin/sh", "-c", "exit 3"}, environment(), {}), 60));
    EXPECT_EQ(128 + SIGKILL,
              objWatchdog.wait(startChild({"/bin/sh", "-c", "kill -KILL $$"}, environment(), {}), 60));
    auto objBegin = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, objWatchdog.wait(startChild({"/bin/sleep", "60"}, environment(), {}), 0.2));
    // A group that ignores the request is killed after the grace.
    EXPECT_EQ(-1,
              objWatchdog.wait(
                  startChild({"/bin/sh", "-c", "trap '' TERM; sleep 60 & wait"}, environment(), {}), 0.2));
    EXPECT_LT(std::chrono::steady_clock::now() - objBegin, std::chrono::seconds(20));
}

TEST(RunnerProcesses, EndAllEndsTheChildrenWaitedForAndThoseToCome)
{
    Watchdog objWatchdog;
    int nStatus = 0;
    std::thread objWaiter([&] {
        nStatus = objWatchdog.wait(startChild({"/bin/sleep", "60"}, environment(), {}), 60);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto objBegin = std::chrono::steady_clock::now();
    objWatchdog.endAll();
    objWaiter.join();
    EXPECT_EQ(-1, nStatus);
    EXPECT_EQ(-1, objWatchdog.wait(startChild({"/bin/sleep", "60"}, environment(), {}), 60));
    EXPECT_LT(std::chrono::steady_clock::now() - objBegin, std::chrono::seconds(20));
}

}  // namespace
