// Bad input gives one clear line on standard error and a non-zero exit
// status; a script stops at its first failing line, naming it; the device
// state is never left half written. The runs are quiet (-q): the start
// lines go to standard error as well.

#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceSandbox.h"
#include "SensorKeys.h"
#include "SimRun.h"

namespace {

const char* const kScript = "/tmp/bad.vt";

struct BadCase {
    const char* pszName;
    const char* pszScript;  // run with -f when given
    std::vector<std::string> args;
    std::string strError;  // the one line on standard error
    int nStatus;
};

const BadCase kCases[] = {
    {"UnknownCommand",
     "status\nflsh\n",
     {},
     "vtsim: /tmp/bad.vt:2: unknown command 'flsh' (did you mean flush?)",
     1},
    {"UnknownKeyName",
     "set KEY_BRIGTNESS 60\n",
     {},
     "vtsim: /tmp/bad.vt:1: set: unknown key name 'KEY_BRIGTNESS' (did you mean KEY_BRIGHTNESS?)",
     1},
    {"UnknownKeyNumber",
     "get 9999\n",
     {},
     "vtsim: /tmp/bad.vt:1: get: unknown key 9999: the key-command table has no such key",
     1},
    {"MissingArgument",
     "set KEY_BRIGHTNESS\n",
     {},
     "vtsim: /tmp/bad.vt:1: set: missing VALUE (usage: set [-n] KEY VALUE)",
     1},
    {"NonNumericValue",
     "set KEY_BRIGHTNESS bright\n",
     {},
     "vtsim: /tmp/bad.vt:1: set: value 'bright' is neither a number nor a choice of KEY_BRIGHTNESS",
     1},
    {"NonNumericScheme", "scheme one\n", {}, "vtsim: /tmp/bad.vt:1: scheme: 'one' is not a number (N)", 1},
    {"SchemeOutOfRange", "scheme 5\n", {}, "vtsim: /tmp/bad.vt:1: scheme: 5 is outside 0..4 (N)", 1},
    {"OutsideTheStyleRange",
     "set KEY_BRIGHTNESS 101\n",
     {},
     "vtsim: /tmp/bad.vt:1: set: value 101 is outside the range of KEY_BRIGHTNESS: 0..100",
     1},
    // The shipped style offers 48 dB; the ISP of this sensor stops at 42.
    {"NotAChoiceOfTheAdaptedStyle",
     "set KEY_MAX_GAIN 48\n",
     {},
     "vtsim: /tmp/bad.vt:1: set: value 48 is not a choice of KEY_MAX_GAIN (12 12dB, 18 18dB, 24 24dB, 30 "
     "30dB, "
     "36 36dB, 42 42dB)",
     1},
    {"TextItemNotAChoice",
     "set-text (34,60)(2368,3)\n",
     {},
     "vtsim: /tmp/bad.vt:1: set-text: value 3 is not a choice of KEY_WDR_MODE (0 IDS_OFF, 1 IDS_WDR_DIGITAL, "
     "2 "
     "IDS_WDR_2_FRAME)",
     1},
    {"TooManyWords",
     "get KEY_BRIGHTNESS 5\n",
     {},
     "vtsim: /tmp/bad.vt:1: get: unexpected '5' (usage: get [-n] KEY)",
     1},
    {"OpenQuote", "echo \"half\n", {}, "vtsim: /tmp/bad.vt:1: a quote is not closed", 1},
    {"BadDate",
     "rtcsync valid 2024-13-01 10:00\n",
     {},
     "vtsim: /tmp/bad.vt:1: rtcsync: '2024-13-01' is not a date YYYY-MM-DD",
     1},
    {"RefusedWindow",
     "mode manual\nset KEY_SCHEME_START_HOUR 20\nset KEY_SCHEME_END_HOUR 8\nflush\n",
     {},
     "vtsim: /tmp/bad.vt:4: flush: refused (507): the window of scheme 0 is invalid, its start is not before "
     "its "
     "end",
     1},
    {"SecondCommandOfMinusC",
     nullptr,
     {"-c", "status; get KEY_XYZZY"},
     "vtsim: -c command 2: get: unknown key name 'KEY_XYZZY'",
     1},
    {"UnknownOption",
     nullptr,
     {"--bogus"},
     "vtsim: unknown option --bogus (vtsim --help shows the options)",
     2},
    {"MissingScript",
     nullptr,
     {"-f", "/tmp/none.vt"},
     "vtsim: cannot read the script /tmp/none.vt: No such file or directory",
     2},
};

class VtsimBadInput : public testing::TestWithParam<BadCase> {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        // A device as a first run leaves it.
        ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    }

    static std::vector<std::pair<std::string, std::string>> device()
    {
        std::vector<std::pair<std::string, std::string>> vecFiles = simtest::snapshot("/mnt");
        std::vector<std::pair<std::string, std::string>> vecHd1 = simtest::snapshot("/hd1");
        vecFiles.insert(vecFiles.end(), vecHd1.begin(), vecHd1.end());
        return vecFiles;
    }
};

TEST_P(VtsimBadInput, NamesWhatWasWrongAndLeavesTheDeviceAsItWas)
{
    const BadCase& c = GetParam();
    std::vector<std::string> vecArgs = c.args;
    if (c.pszScript != nullptr) {
        ASSERT_TRUE(vt::writeFile(kScript, c.pszScript));
        vecArgs = {"-f", kScript};
    }
    vecArgs.insert(vecArgs.begin(), "-q");
    auto vecBefore = device();
    simtest::Run stRun = simtest::runVtsim(vecArgs);
    EXPECT_EQ(c.nStatus, stRun.nStatus);
    EXPECT_EQ(std::vector<std::string>{c.strError}, stRun.errLines());
    EXPECT_TRUE(vecBefore == device()) << "the device changed";
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimBadInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.pszName; });

// What the lines before the failing one did stays done, complete; the
// lines after it do not run.
TEST(VtsimScript, StopsAtTheFirstFailingLine)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::writeFile(kScript, "set KEY_BRIGHTNESS 70\nflush\nset KEY_BRIGHTNESS 700\n"
                                       "set KEY_BRIGHTNESS 80\nflush\n"));
    simtest::Run stRun = simtest::runVtsim({"-q", "-f", kScript});
    EXPECT_EQ(1, stRun.nStatus);
    EXPECT_EQ(std::vector<std::string>{"vtsim: /tmp/bad.vt:3: set: value 700 is outside the range of "
                                       "KEY_BRIGHTNESS: 0..100"},
              stRun.errLines());
    std::vector<std::string> vecOut = stRun.outLines();
    EXPECT_EQ(1, std::count(vecOut.begin(), vecOut.end(),
                            "scheme 0 saved to /mnt/mtd/code/config_file/sensor0.cfg"));
    EXPECT_EQ(0, std::count(vecOut.begin(), vecOut.end(), "KEY_BRIGHTNESS (34) = 80, stored in scheme 0"));
    std::vector<KeyVal> vecSaved = simtest::schemeRecords("/mnt/mtd/code/config_file/sensor0.cfg");
    EXPECT_EQ(85u, vecSaved.size());
    EXPECT_EQ(70u, simtest::valueOf(vecSaved, KEY_BRIGHTNESS));
}

// Device folders that hold something, but not a state of the simulator.
TEST(VtsimState, RefusesDeviceFoldersThatAreNotAState)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::writeFile("/mnt/junk", "x"));
    simtest::Run stRun = simtest::runVtsim({"-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(
        std::vector<std::string>{"vtsim: not a state folder: /mnt/junk is there but /mnt/vtsim-state is not "
                                 "(start with an empty folder)"},
        stRun.errLines());
    EXPECT_FALSE(vt::fileExists("/mnt/mtd"));
    EXPECT_FALSE(vt::fileExists("/hd1/moduleConfig"));
}

}  // namespace
