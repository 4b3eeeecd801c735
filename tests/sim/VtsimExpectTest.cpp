// The expect commands of a script on a test device: each one passing and
// failing. A failing one ends the script at its line with "file:line:
// expected ..., got ..." and exit status 1; the lines after it do not run,
// and the device still ends properly (its trace holds uinit).

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// Drives the vtsim shell with small scripts and judges each run by its exit status and by the last
// line it printed. Each row of the table becomes one test: the body clears the device, feeds the
// row's script to vtsim on standard input, picks the output stream that the expected status calls
// for and compares its last line. The trace that the same run wrote is read afterwards, so passing
// and failing scripts are held to the same ending.
struct ExpectCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* pszName;
    // One command per line. The number in an expected "t.vt:2:" counts these lines, so a command
    // put in ahead of the expect changes the message too.
    const char* pszScript;
    // Also selects the stream that strLine is looked for in: 0 means standard output, anything
    // else standard error.
    int nStatus;
    std::string strLine;  // the last line of standard output (passed) or of standard error (failed)
};

// Rows lean on the values a cleared device starts with, such as scheme 0 and KEY_BRIGHTNESS 50.
// SavedNotYet sets 62 without a flush, so the file still answers 50; Isp sets 61 with -n, so the
// ISP holds 61 while the scheme keeps 50. An expectation that does not hold and a mistake in the
// script both exit with 1; only the text differs, the mistakes starting with "vtsim: ".
const ExpectCase kCases[] = {
    {"CurrentScheme", "set KEY_BRIGHTNESS 60\nexpect KEY_BRIGHTNESS 60\n", 0,
     "ok: KEY_BRIGHTNESS (34) = 60 in scheme 0"},
    {"CurrentSchemeDiffers", "set KEY_BRIGHTNESS 60\nexpect KEY_BRIGHTNESS 55\necho not reached\n", 1,
     "t.vt:2: expected KEY_BRIGHTNESS (34) = 55 in scheme 0, got 60"},
    {"ByItemName", "expect KEY_MIRROR IDS_OFF\n", 0, "ok: KEY_MIRROR (2384) = 0 (IDS_OFF) in scheme 0"},
    {"ByItemNameDiffers", "expect KEY_MIRROR IDS_MIRROR_VERTICAL\n", 1,
     "t.vt:1: expected KEY_MIRROR (2384) = 2 (IDS_MIRROR_VERTICAL) in scheme 0, got 0 (IDS_OFF)"},
    {"Isp", "set -n KEY_BRIGHTNESS 61\nexpect-isp KEY_BRIGHTNESS 61\nexpect KEY_BRIGHTNESS 50\n", 0,
     "ok: KEY_BRIGHTNESS (34) = 50 in scheme 0"},
    {"IspDiffers", "set -n KEY_BRIGHTNESS 61\nexpect-isp KEY_BRIGHTNESS 50\n", 1,
     "t.vt:2: expected the ISP to hold 50 for KEY_BRIGHTNESS (34), got 61"},
    {"Saved", "set KEY_BRIGHTNESS 62\nflush\nexpect-saved 0 KEY_BRIGHTNESS 62\n", 0,
     "ok: KEY_BRIGHTNESS (34) = 62 in /mnt/mtd/code/config_file/sensor0.cfg"},
    {"SavedNotYet", "set KEY_BRIGHTNESS 62\nexpect-saved 0 KEY_BRIGHTNESS 62\n", 1,
     "t.vt:2: expected KEY_BRIGHTNESS (34) = 62 in /mnt/mtd/code/config_file/sensor0.cfg, got 50"},
    {"SavedByItemName", "expect-saved 1 KEY_SCHEME_ENABLE IDS_ON\n", 1,
     "t.vt:1: expected KEY_SCHEME_ENABLE (8000) = 1 (IDS_ON) in /mnt/mtd/code/config_file/sensor1.cfg, got 0 "
     "(IDS_OFF)"},
    {"Scheme", "scheme 2\nexpect-scheme 2\n", 0, "ok: scheme 2"},
    {"SchemeDiffers", "expect-scheme 4\n", 1, "t.vt:1: expected scheme 4 (factory default), got scheme 0"},
    {"Mode", "mode manual\nexpect-mode manual\n", 0, "ok: mode manual"},
    {"ModeDiffers", "expect-mode manual\n", 1, "t.vt:1: expected mode manual, got mode auto"},
    {"Video", "set KEY_WDR_MODE IDS_WDR_DIGITAL\nexpect-video KEY_WDR_MODE 1\n", 0,
     "ok: the video module told KEY_WDR_MODE (2368) = 1 (IDS_WDR_DIGITAL) last"},
    {"VideoDiffers", "set KEY_WDR_MODE 1\nexpect-video KEY_WDR_MODE IDS_OFF\n", 1,
     "t.vt:2: expected the video module told KEY_WDR_MODE (2368) = 0 (IDS_OFF) last, got 1 "
     "(IDS_WDR_DIGITAL)"},
    {"VideoNever", "expect-video KEY_BRIGHTNESS 50\n", 1,
     "t.vt:1: expected the video module told KEY_BRIGHTNESS (34) = 50 last, got no notification of it"},
    {"ErrorRefused", "expect-error refused set KEY_BRIGHTNESS 101\n", 0,
     "failed as expected: set: value 101 is outside the range of KEY_BRIGHTNESS: 0..100"},
    {"ErrorRefusedChoice", "expect-error refused set-text (2368,3)\n", 0,
     "failed as expected: set-text: value 3 is not a choice of KEY_WDR_MODE (0 IDS_OFF, 1 IDS_WDR_DIGITAL, 2 "
     "IDS_WDR_2_FRAME)"},
    {"ErrorByText", "expect-error \"value * outside the range\" set KEY_BRIGHTNESS 101\n", 0,
     "failed as expected: set: value 101 is outside the range of KEY_BRIGHTNESS: 0..100"},
    {"ErrorUnknownKey", "expect-error unknown-key get 9999\n", 0,
     "failed as expected: get: unknown key 9999: the key-command table has no such key"},
    {"ErrorFailed", "expect-error failed expect-scheme 4\n", 0,
     "failed as expected: expected scheme 4 (factory default), got scheme 0"},
    {"ErrorDidNotCome", "expect-error refused set KEY_BRIGHTNESS 60\n", 1,
     "t.vt:1: expected set KEY_BRIGHTNESS 60 to be refused, got success"},
    {"ErrorOfAnotherKind", "expect-error unknown-key set KEY_BRIGHTNESS 101\n", 1,
     "t.vt:1: expected set KEY_BRIGHTNESS 101 to fail for a key the key-command table lacks, got set: value "
     "101 is outside the range of KEY_BRIGHTNESS: 0..100"},
    {"ErrorWithoutTheText", "expect-error \"the ISP refused\" set KEY_BRIGHTNESS 101\n", 1,
     "t.vt:1: expected set KEY_BRIGHTNESS 101 to fail with 'the ISP refused', got set: value 101 is outside "
     "the range of KEY_BRIGHTNESS: 0..100"},
    // The script's own mistakes are never the error it expects.
    {"ErrorOfAMisspeltCommand", "expect-error failed sett KEY_BRIGHTNESS 101\n", 1,
     "vtsim: t.vt:1: expect-error: unknown command 'sett' (help lists them; the error comes before it: "
     "expect-error KIND|\"TEXT\" CMD...)"},
    {"ErrorOfAMisspeltKey", "expect-error refused set KEY_BRIGHTNES 101\n", 1,
     "vtsim: t.vt:1: expect-error: set: unknown key name 'KEY_BRIGHTNES' (did you mean KEY_BRIGHTNESS?)"},
    {"ErrorOfAMissingValue", "expect-error failed set KEY_BRIGHTNESS\n", 1,
     "vtsim: t.vt:1: expect-error: set: missing VALUE (usage: set [-n] KEY VALUE)"},
    {"ErrorOfAMisspeltChoice", "expect-error failed set KEY_WDR_MODE IDS_WDR_DIGTAL\n", 1,
     "vtsim: t.vt:1: expect-error: set: value 'IDS_WDR_DIGTAL' is neither a number nor a choice of "
     "KEY_WDR_MODE"},
    {"ErrorOfAMisspeltKind", "expect-error refuse set KEY_BRIGHTNESS 101\n", 1,
     "vtsim: t.vt:1: expect-error: 'refuse' is no kind of error (did you mean refused?)"},
    {"ErrorNotSaid", "expect-error set KEY_BRIGHTNESS 101\n", 1,
     "vtsim: t.vt:1: expect-error: say which error comes first (refused, unknown-key, failed, or a \"TEXT\" "
     "the message holds), as in expect-error failed set KEY_BRIGHTNESS 101"},
    {"Rtcsync", "rtcsync valid 2024-02-29 13:05:09\nexpect-rtcsync 0 2024-02-29 13:05:09\n", 0,
     "ok: rtcsync to exit with 0 and ask for the clock 2024-02-29 13:05:09"},
    {"RtcsyncDiffers", "rtcsync missing\nexpect-rtcsync 0\n", 1,
     "t.vt:2: expected rtcsync to exit with 0, got exit status 255 and the clock none"},
};

// Has no SetUp, so the test body itself has to clear the device before it runs a script.
class VtsimExpect : public testing::TestWithParam<ExpectCase> {};

TEST_P(VtsimExpect, PassesOrFailsAtItsLine)
{
    const ExpectCase& stCase = GetParam();
    // Cases may run in any order and some save to flash: the 62 that Saved flushes must not be
    // there when SavedNotYet expects 50.
    vt::clearDevice();
    // "-f -" takes the script from standard input, where it has no file name; --script-name
    // supplies the "t.vt" that the expected messages begin with. The trace path must be the one
    // read back below.
    simtest::Run stRun = simtest::runVtsim(
        {"-q", "--trace", "/tmp/t.trace", "--script-name", "t.vt", "-f", "-"}, stCase.pszScript);
    // Stops the case here, since with another status the lines below would look in the wrong
    // stream.
    ASSERT_EQ(stCase.nStatus, stRun.nStatus) << stRun.strOut << stRun.strErr;
    std::vector<std::string> vecLines = stCase.nStatus == 0 ? stRun.outLines() : stRun.errLines();
    // Calling back() on an empty vector is undefined, so a silent run has to end the test first.
    ASSERT_FALSE(vecLines.empty());
    // Compared as a whole string, not as a pattern. Earlier lines are not compared: in Isp the
    // answer to expect-isp comes first and only that of the final expect is checked.
    EXPECT_EQ(stCase.strLine, vecLines.back()) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(std::string::npos, stRun.strOut.find("not reached"));
    // The device ended as it does after a whole script.
    std::vector<std::string> vecTrace = simtest::Run{0, vt::readFile("/tmp/t.trace"), ""}.outLines();
    // size() is unsigned, so with fewer than two lines the subtraction below would wrap around and
    // index far outside the vector.
    ASSERT_GE(vecTrace.size(), 2u);
    EXPECT_EQ("== uinit", vecTrace[vecTrace.size() - 2]);
    EXPECT_EQ("== end", vecTrace.back());
}

// Gives each row its own test, such as Vtsim/VtsimExpect.PassesOrFailsAtItsLine/SavedNotYet, which
// can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimExpect, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExpectCase>& p_stInfo) {
                             return std::string(p_stInfo.param.pszName);
                         });

}  // namespace
