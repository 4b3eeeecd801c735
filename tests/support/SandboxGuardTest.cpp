// The device sandbox itself: what every other test relies on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DeviceSandbox.h"

namespace {

TEST(SandboxGuard, DeviceFoldersArePrivateAndEmpty)
{
    ASSERT_TRUE(vt::inDeviceSandbox());
    EXPECT_TRUE(vt::makeDirs("/mnt/mtd/code/config_file"));
    EXPECT_TRUE(vt::writeFile("/hd1/probe", "x"));
    EXPECT_TRUE(vt::writeFile("/tmp/merge_style.xml", "x"));
    EXPECT_EQ("x", vt::readFile("/hd1/probe"));
    vt::clearDevice();
    EXPECT_FALSE(vt::fileExists("/mnt/mtd"));
    EXPECT_FALSE(vt::fileExists("/hd1/probe"));
}

// A checkout below /tmp is bound inside the private /tmp; emptying /tmp
// must leave it, and the folders leading to it, in place.
TEST(SandboxGuard, ClearingLeavesTheBoundTreesAlone)
{
    ASSERT_TRUE(vt::inDeviceSandbox());
    const char* before = getenv("VISTUNE_SANDBOX_KEEP");
    const std::string saved = before ? before : "";
    setenv("VISTUNE_SANDBOX_KEEP", (saved + ":/tmp/ci/checkout").c_str(), 1);
    ASSERT_TRUE(vt::makeDirs("/tmp/ci/checkout/build"));
    ASSERT_TRUE(vt::writeFile("/tmp/ci/checkout/build/kept", "k"));
    ASSERT_TRUE(vt::writeFile("/tmp/ci/other", "o"));
    ASSERT_TRUE(vt::writeFile("/tmp/merge_style.xml", "x"));
    vt::clearDevice();
    setenv("VISTUNE_SANDBOX_KEEP", saved.c_str(), 1);
    EXPECT_EQ("k", vt::readFile("/tmp/ci/checkout/build/kept"));
    EXPECT_FALSE(vt::fileExists("/tmp/ci/other"));
    EXPECT_FALSE(vt::fileExists("/tmp/merge_style.xml"));
}

TEST(SandboxGuard, NoBusAndNoClockCapability)
{
    EXPECT_NE(0, access("/dev/i2c-2", F_OK));
    for (const char* set : {"CapBnd", "CapEff", "CapPrm", "CapInh"})
        EXPECT_FALSE(vt::capabilitySetHasSysTime(set)) << set;
}

// The lines the tests and the simulator read output and files by.
TEST(Folders, TextLinesAreTheLinesWithoutTheirFeeds)
{
    const struct {
        const char* pszText;
        std::vector<std::string> lines;
    } kCases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\nb\n", {"a\r", "b"}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.lines, vt::textLines(c.pszText)) << c.pszText;
}

TEST(SandboxGuard, MachineFoldersAreReadOnly)
{
    EXPECT_NE(0, access("/etc", W_OK));
    EXPECT_NE(0, access(VT_SOURCE_DIR, W_OK));
}

}  // namespace
