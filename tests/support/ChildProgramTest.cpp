// How a test or the simulator starts a program of this build against the
// simulated bus: its command line and the environment it gets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ChildProgram.h"

namespace {

using Texts = std::vector<std::string>;

// Both cases expect setpriv first, dropping sys_time from the inheritable and bounding sets. With
// an empty emulator name /usr/bin/env sets LD_PRELOAD, otherwise the emulator's own -E option
// does.
TEST(ChildProgram, CommandDropsTheClockRightAndPreloadsTheBus)
{
    const struct {
        const char* pszEmulator;
        Texts expected;
    } kCases[] = {
        {"",
         {"/usr/bin/setpriv", "--inh-caps=-sys_time", "--bounding-set=-sys_time", "/usr/bin/env",
          "LD_PRELOAD=/b/libi2c_sim.so", "/b/rtcsync"}},
        // The library goes to the emulated program, not to the emulator.
        {"/usr/bin/qemu-arm",
         {"/usr/bin/setpriv", "--inh-caps=-sys_time", "--bounding-set=-sys_time", "/usr/bin/qemu-arm", "-E",
          "LD_PRELOAD=/b/libi2c_sim.so", "/b/rtcsync"}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.expected, vt::preloadedCommand("/b/rtcsync", "/b/libi2c_sim.so", c.pszEmulator))
            << c.pszEmulator;
}

TEST(ChildProgram, EnvironmentTakesTheRunsSettingsOverInheritedOnes)
{
    // Set in this process because preloadedEnvironment takes what it inherits from here. Each name
    // stands for one case: a bus setting to drop, a value to replace and a value to keep.
    setenv("I2C_SIM_VLF", "stuck", 1);
    setenv("VT_CHILD_SET", "inherited", 1);
    setenv("VT_CHILD_KEPT", "1", 1);
    Texts vecEnv = vt::preloadedEnvironment({"VT_CHILD_SET=the run's", "I2C_SIM_LOG=/tmp/bus"});
    // Removed before the first check, so that a failing ASSERT below cannot leave them behind for
    // later tests. vecEnv holds its own strings and is not affected.
    for (const char* pszName : {"I2C_SIM_VLF", "VT_CHILD_SET", "VT_CHILD_KEPT"})
        unsetenv(pszName);
    auto count = [&](const std::string& p_strPrefix) {
        return std::count_if(vecEnv.begin(), vecEnv.end(),
                             [&](const std::string& e) { return e.rfind(p_strPrefix, 0) == 0; });
    };
    EXPECT_EQ(1, count("VT_CHILD_KEPT=1"));
    EXPECT_EQ(0, count("I2C_SIM_VLF=")) << "a setting of the bus comes from the run alone";
    // Together with the next line this proves replacement: one entry has the name, and that one
    // carries the run's value, so no inherited duplicate is left.
    EXPECT_EQ(1, count("VT_CHILD_SET="));
    EXPECT_EQ(1, count("VT_CHILD_SET=the run's"));
    EXPECT_EQ(1, count("I2C_SIM_LOG=/tmp/bus"));
    // Must stop the test on failure, since back() on an empty vector is undefined. The 13 below is
    // the length of "ASAN_OPTIONS=".
    ASSERT_EQ(1, count("ASAN_OPTIONS="));
    EXPECT_EQ("ASAN_OPTIONS=", vecEnv.back().substr(0, 13));
    EXPECT_NE(std::string::npos, vecEnv.back().find(":verify_asan_link_order=0"));
}

TEST(ChildProgram, CStringsEndWithANullPointer)
{
    // The empty middle argument must keep its place instead of ending the list, so the null
    // pointer is expected at index 3.
    vt::CStrings objArgs({"echo", "", "two words"});
    char* const* ppArgs = objArgs.get();
    EXPECT_STREQ("echo", ppArgs[0]);
    EXPECT_STREQ("", ppArgs[1]);
    EXPECT_STREQ("two words", ppArgs[2]);
    EXPECT_EQ(nullptr, ppArgs[3]);
}

// A run keeps what the program printed on each stream, hands it its input
// and says how it ended; runs on several threads keep their own output.
TEST(ChildProgram, ARunKeepsItsOutputAndStatus)
{
    const struct {
        const char* pszName;
        std::string strScript;
        std::string strInput;
        // Differs from an empty strInput: here the shell must find descriptor 0 closed.
        bool bNoInput;
        int nStatus;  // signals as 1000 + N
        // A std::string because the large case expects 300000 zero bytes, which a C string would
        // cut to nothing.
        std::string strOut;
        std::string strErr;
    } kCases[] = {
        {"streams apart", "echo out; echo err >&2; exit 3", "", false, 3, "out\n", "err\n"},
        {"input read", "cat; printf '%s' end", "line 1\nline 2\n", false, 0, "line 1\nline 2\nend", ""},
        {"no input", "test -e /proc/self/fd/0 && echo open || echo closed", "", true, 0, "closed\n", ""},
        {"ended by a signal", "kill -TERM $$", "", false, 1000 + SIGTERM, "", ""},
        {"large output", "head -c 300000 /dev/zero", "", false, 0, std::string(300000, '\0'), ""},
    };
    for (const auto& c : kCases) {
        vt::ProgramRun stRun =
            vt::runCaptured({"sh", "-c", c.strScript}, vt::environmentWith({}), c.strInput, c.bNoInput);
        ASSERT_TRUE(stRun.ran()) << c.pszName << ": " << strerror(stRun.nStartError);
        // Passing 1000 keeps signals clear of exit codes, which end at 255: SIGTERM, 15, gives
        // 1015.
        EXPECT_EQ(c.nStatus, stRun.status(1000)) << c.pszName;
        EXPECT_EQ(c.strOut, stRun.strOut) << c.pszName;
        EXPECT_EQ(c.strErr, stRun.strErr) << c.pszName;
    }

    vt::ProgramRun stMissing = vt::runCaptured({"/no/such/program"}, vt::environmentWith({}));
    EXPECT_EQ(ENOENT, stMissing.nStartError);
    EXPECT_FALSE(stMissing.ran());

    // Sized before any thread starts, so each thread writes only its own element and nothing
    // reallocates; no lock is needed.
    std::vector<std::string> vecOut(4);
    std::vector<std::thread> vecThreads;
    for (size_t i = 0; i < vecOut.size(); ++i)
        vecThreads.emplace_back([&vecOut, i] {
            vecOut[i] = vt::runCaptured({"sh", "-c", "echo $VT_RUN"},
                                        vt::environmentWith({"VT_RUN=" + std::to_string(i)}))
                            .strOut;
        });
    for (std::thread& objThread : vecThreads)
        objThread.join();
    for (size_t i = 0; i < vecOut.size(); ++i)
        EXPECT_EQ(std::to_string(i) + "\n", vecOut[i]);
}

}  // namespace
