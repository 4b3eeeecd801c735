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

using namespace std::string_literals;

// The expected messages of script runs begin with this path, so a change here must be made in the
// tables too. It lies outside /mnt and /hd1, so writing it does not count as a change of the
// device.
const char* const kScript = "/tmp/bad.vt";

// A script replaces args, which serve the rows whose pszScript is null. In the table, status 1
// stands for a command that failed and 2 for an option or script file that kept the commands from
// starting.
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
    {"NonNumericScheme",
     "scheme one\n",
     {},
     "vtsim: /tmp/bad.vt:1: scheme: 'one' is not a decimal number (N)",
     1},
    // The camera's texts are decimal, and so is what the shell takes.
    {"HexScheme", "scheme 0x1\n", {}, "vtsim: /tmp/bad.vt:1: scheme: '0x1' is not a decimal number (N)", 1},
    {"HexValue",
     "set KEY_BRIGHTNESS 0x10\n",
     {},
     "vtsim: /tmp/bad.vt:1: set: value '0x10' is not a decimal number (the camera's texts are decimal)",
     1},
    {"ExponentSeconds",
     "sleep 1e1\n",
     {},
     "vtsim: /tmp/bad.vt:1: sleep: '1e1' is not a decimal number (SECONDS)",
     1},
    // No rate and a negative one are the same mistake.
    {"ClockFastZero",
     "clock fast 0\n",
     {},
     "vtsim: /tmp/bad.vt:1: clock: N must be above 0 and at most 1440 (device minutes per real second)",
     1},
    {"ClockFastNegative",
     "clock fast -5\n",
     {},
     "vtsim: /tmp/bad.vt:1: clock: N must be above 0 and at most 1440 (device minutes per real second)",
     1},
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
    // The chip keeps two digits of the year, from 2000.
    {"ChipYearBefore2000",
     "rtcsync valid 1999-12-31 10:00:00\n",
     {},
     "vtsim: /tmp/bad.vt:1: rtcsync: 1999-12-31 is not a time the RTC chip can hold: it holds 2000-01-01 to "
     "2099-12-31",
     1},
    {"ChipYearAfter2099",
     "rtcsync valid 2100-01-01 10:00:00\n",
     {},
     "vtsim: /tmp/bad.vt:1: rtcsync: 2100-01-01 is not a time the RTC chip can hold: it holds 2000-01-01 to "
     "2099-12-31",
     1},
    {"ControlBytesShownEscaped",
     "get KEY_\x1b[31mRED\n",
     {},
     "vtsim: /tmp/bad.vt:1: get: unknown key name 'KEY_\\x1b[31mRED'",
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
    {"ScriptIsAFolder",
     nullptr,
     {"-f", "/tmp"},
     "vtsim: the script /tmp is a folder, not a file of commands",
     2},
};

// Gives a case a device that has already had one successful run, so that the comparison shows the
// effect of the bad input and not that of seeding empty folders.
class VtsimBadInput : public testing::TestWithParam<BadCase> {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        // A device as a first run leaves it.
        ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    }

    // The state lies in two trees. Both lists come sorted and with full paths, so the joined
    // results of two calls can be compared directly.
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
    // Added after the choice above so that it holds for scripts and plain arguments alike; without
    // it the start lines would be among the error lines compared below.
    vecArgs.insert(vecArgs.begin(), "-q");
    auto vecBefore = device();
    simtest::Run stRun = simtest::runVtsim(vecArgs);
    EXPECT_EQ(c.nStatus, stRun.nStatus);
    // The whole of standard error is compared, so an extra line fails the case as much as a wrong
    // one.
    EXPECT_EQ(std::vector<std::string>{c.strError}, stRun.errLines());
    // EXPECT_EQ would print the contents of the files when they differ; this form gives just the
    // message.
    EXPECT_TRUE(vecBefore == device()) << "the device changed";
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimBadInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

// What a line holds that a person cannot see or read in full: a NUL stops
// the script naming its column; a long word is quoted no longer than 80
// characters.
TEST(VtsimScript, NulBytesAndLongWords)
{
    vt::clearDevice();
    const struct {
        const char* pszName;
        std::string strScript;
        std::string strError;
    } kLineCases[] = {
        {"NulByte", "status\nget KEY_\0BRIGHTNESS\nflush\n"s, "vtsim: /tmp/bad.vt:2: a NUL byte at column 9"},
        {"LongWord", "get " + std::string(200, 'A') + "\n",
         "vtsim: /tmp/bad.vt:1: get: unknown key name '" + std::string(80, 'A') + "...'"},
    };
    for (const auto& c : kLineCases) {
        ASSERT_TRUE(vt::writeFile(kScript, c.strScript)) << c.pszName;
        simtest::Run stRun = simtest::runVtsim({"-q", "-f", kScript});
        EXPECT_EQ(1, stRun.nStatus) << c.pszName;
        EXPECT_EQ(std::vector<std::string>{c.strError}, stRun.errLines()) << c.pszName;
    }
}

// What an editor may put into a script is no part of its commands: a
// byte-order mark before the first line, and command names in capitals,
// which are read as key and choice names are, whatever their case.
TEST(VtsimScript, AByteOrderMarkAndNamesInAnyCase)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::writeFile(
        kScript, "\xEF\xBB\xBFGET key_brightness\nSet BRIGHTNESS 51; EXPECT Key_Brightness 51\n"));
    simtest::Run stRun = simtest::runVtsim({"-q", "-f", kScript});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strErr;
    EXPECT_EQ((std::vector<std::string>{"KEY_BRIGHTNESS (34) = 50  (scheme 0)",
                                        "KEY_BRIGHTNESS (34) = 51, stored in scheme 0",
                                        "ok: KEY_BRIGHTNESS (34) = 51 in scheme 0"}),
              stRun.outLines());
    // A mark anywhere else is a byte of the line.
    ASSERT_TRUE(vt::writeFile(kScript, "status\n\xEF\xBB\xBFget KEY_BRIGHTNESS\n"));
    simtest::Run stLater = simtest::runVtsim({"-q", "-f", kScript});
    EXPECT_EQ(1, stLater.nStatus);
    EXPECT_EQ(
        std::vector<std::string>{"vtsim: /tmp/bad.vt:2: unknown command '\xEF\xBB\xBFget' (help lists them)"},
        stLater.errLines());
}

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
    // The file is read back as proof beyond the printed text: 85 records show that it is complete,
    // and 70 that neither 700 nor 80 reached it.
    std::vector<KeyVal> vecSaved = simtest::schemeRecords("/mnt/mtd/code/config_file/sensor0.cfg");
    EXPECT_EQ(85u, vecSaved.size());
    EXPECT_EQ(70u, simtest::valueOf(vecSaved, KEY_BRIGHTNESS));
}

// Damaged data gets a message about the data, and a damaged scheme file
// marks its own row of the schemes table only.
struct DamageCase {
    const char* pszName;
    const char* pszFile;  // replaced after a first start
    std::string strBytes;
    // The commands between semicolons are counted from 1 in the messages: in "mode manual; scheme
    // 0; set KEY_BRIGHTNESS 61; revert" the revert is command 4.
    const char* pszCommands;
    int nStatus;
    std::string strLine;  // the error line, or with status 0 a line of the answer
};

const char* const kSensor0 = "/mnt/mtd/code/config_file/sensor0.cfg";
const char* const kSensor2 = "/mnt/mtd/code/config_file/sensor2.cfg";
const char* const kStyle = "/hd1/moduleConfig/sensorConfig/style/Style.xml";

// 85 records whose first key is none of the scheme's.
std::string foreignScheme()
{
    // The count is right and the records are whole, so the size gives no reason to refuse the
    // file; the key of record 1 does. The length is passed below because the integers hold zero
    // bytes, at which a C string would end.
    std::vector<KeyVal> vecRecords(85, KeyVal{34, 50});
    vecRecords[0].key = 9999;
    return std::string(reinterpret_cast<const char*>(vecRecords.data()), vecRecords.size() * sizeof(KeyVal));
}

// The sizes are set against records of 8 bytes: 13 is no whole number of them, and 24 is 3 whole
// ones, short of 85. A row checks one line, so the 13-byte file has two rows, for its table line
// and for its message. The schemes command reports a damaged sensor2.cfg and still ends with 0,
// while saved, revert and all need the damaged data itself and end with 1.
const DamageCase kDamage[] = {
    {"EmptySchemeFile", kSensor0, "", "saved 0", 1,
     "vtsim: -c command 1: saved: /mnt/mtd/code/config_file/sensor0.cfg is empty: it holds no records"},
    {"ShortSchemeFileMarksItsRow", kSensor2, std::string(13, '\0'), "schemes", 0,
     "     2  sensor2.cfg  ?        ?            damaged"},
    {"ShortSchemeFileIsNamed", kSensor2, std::string(13, '\0'), "schemes", 0,
     "sensor2.cfg is damaged: 13 bytes, not whole records"},
    {"EmptyFileIsNamed", kSensor2, "", "schemes", 0, "sensor2.cfg is damaged: empty"},
    {"FewerRecordsThanAScheme", kSensor2, std::string(24, '\0'), "schemes", 0,
     "sensor2.cfg is damaged: 3 of 85 records"},
    {"RevertOfAnEmptyFile", kSensor0, "", "mode manual; scheme 0; set KEY_BRIGHTNESS 61; revert", 1,
     "vtsim: -c command 4: revert: nothing reverted: /mnt/mtd/code/config_file/sensor0.cfg holds no saved "
     "scheme (empty)"},
    {"RevertOfAFileOfOtherKeys", kSensor0, foreignScheme(),
     "mode manual; scheme 0; set KEY_BRIGHTNESS 61; revert", 1,
     "vtsim: -c command 4: revert: nothing reverted: /mnt/mtd/code/config_file/sensor0.cfg is of other keys "
     "(record 1 is key 9999, the scheme's is 8000)"},
    {"StyleWithoutParameters", kStyle, "<Style><Tab key=\"image\" name=\"IDS_TAB_IMAGE\"/></Style>", "all", 1,
     "vtsim: -c command 1: all: scheme 4 (factory default) holds no parameters: the adapted style gives none "
     "(tools/vtsim check "
     "says why)"},
};

class VtsimDamagedData : public testing::TestWithParam<DamageCase> {};

TEST_P(VtsimDamagedData, IsNamedForWhatItIs)
{
    const DamageCase& c = GetParam();
    vt::clearDevice();
    // Seeding has to come before the damage: a lone file in empty folders would be refused at the
    // start, as the VtsimState test shows, and the command under test would not run.
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    ASSERT_TRUE(vt::writeFile(c.pszFile, c.strBytes));
    simtest::Run stRun = simtest::runVtsim({"-q", "-c", c.pszCommands});
    EXPECT_EQ(c.nStatus, stRun.nStatus) << stRun.strErr;
    // On an error the last line is compared, so others may come before it. The assertion guards
    // back(), which is undefined on an empty vector.
    if (c.nStatus != 0) {
        ASSERT_FALSE(stRun.errLines().empty());
        EXPECT_EQ(c.strLine, stRun.errLines().back());
        return;
    }
    std::vector<std::string> vecOut = stRun.outLines();
    // Whole lines are compared, so the spaces between the columns of the schemes table must agree
    // too.
    EXPECT_NE(vecOut.end(), std::find(vecOut.begin(), vecOut.end(), c.strLine)) << stRun.strOut;
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimDamagedData, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

// Device folders that hold something, but not a state of the simulator.
TEST(VtsimState, RefusesDeviceFoldersThatAreNotAState)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::writeFile("/mnt/junk", "x"));
    // There is no -q here, yet the refusal must be the sole error line, so the folders have to be
    // checked before the start lines are printed.
    simtest::Run stRun = simtest::runVtsim({"-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(
        std::vector<std::string>{"vtsim: not a state folder: /mnt/junk is there but /mnt/vtsim-state is not "
                                 "(start with an empty folder)"},
        stRun.errLines());
    // Nothing may be seeded beside the foreign file.
    EXPECT_FALSE(vt::fileExists("/mnt/mtd"));
    EXPECT_FALSE(vt::fileExists("/hd1/moduleConfig"));

    // A style the library cannot make a page of is named, with where to look.
    vt::clearDevice();
    // This run leaves a valid state, so that the garbage is met as a bad style and not as a
    // foreign folder.
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    ASSERT_TRUE(vt::writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", "garbage"));
    stRun = simtest::runVtsim({"-q", "-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    ASSERT_FALSE(stRun.errLines().empty());
    EXPECT_EQ(
        "vtsim: the adapted UI style does not parse: the style files below /hd1/moduleConfig/sensorConfig "
        "are damaged (tools/vtsim check says where)",
        stRun.errLines().back());

    // What a seeding cut short leaves is named as such.
    vt::clearDevice();
    // No run comes first here, so the folders are made by hand. A style file without a state in
    // /mnt must be told apart from the /mnt/junk case above and get its own message.
    ASSERT_TRUE(vt::makeDirs("/hd1/moduleConfig/sensorConfig/style"));
    ASSERT_TRUE(vt::writeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml", "<Sty"));
    stRun = simtest::runVtsim({"-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(std::vector<std::string>{"vtsim: the device is half-seeded (its first start was cut short): "
                                       "empty /mnt and /hd1 for a fresh start"},
              stRun.errLines());
}

}  // namespace
