// What the fault and host commands do to a test device, seen through the
// expect commands: a faulty flash keeps what it held, files changed behind
// the library are read as the library reads them, the ISP refuses once, the
// video module's refusal reaches the host call, a power cut starts the camera
// afresh on its flash, and host calls reach keys the settings page would
// refuse. Each script passes to its last line; the failing cases end at
// their expect line with its message.

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

struct FaultCase {
    const char* pszName;
    const char* pszScript;
    int nStatus;
    std::string strLine;  // the last line of standard output (passed) or of standard error (failed)
};

const FaultCase kCases[] = {
    {"ReadOnlyFlashKeepsTheFile",
     "host set KEY_BRIGHTNESS 61\nhost flush\nflash readonly\nhost set KEY_BRIGHTNESS 62\nhost flush\n"
     "expect-result -1\nexpect-saved 0 KEY_BRIGHTNESS 61\nflash ok\nhost flush\nexpect-result 0\n"
     "expect-saved 0 KEY_BRIGHTNESS 62\n",
     0, "ok: KEY_BRIGHTNESS (34) = 62 in /mnt/mtd/code/config_file/sensor0.cfg"},
    // A full flash lets the reset remove the schemes but not write them; what
    // it removed stays removed once the fault ends.
    {"FullFlashKeepsWhatWasRemoved",
     "flash full\nhost reset\nexpect-result false\nflash ok\nexpect-file 0 missing\npower-cut\n"
     "expect-file 0 present\n",
     0, "ok: /mnt/mtd/code/config_file/sensor0.cfg present"},
    {"ForeignFileIsNotRead",
     "host set KEY_BRIGHTNESS 61\nhost flush\nfile 0 foreign\npower-cut\nexpect-stored 0 KEY_BRIGHTNESS 50\n"
     "expect-scheme 4\n",
     0, "ok: scheme 4 (factory default)"},
    {"ShortFileGivesItsRecords",
     "host set KEY_BRIGHTNESS 61\nhost flush\nfile 0 short 6\npower-cut\nexpect-stored 0 KEY_BRIGHTNESS 61\n"
     "file 0 short 5\npower-cut\nexpect-stored 0 KEY_BRIGHTNESS 50\n",
     0, "ok: KEY_BRIGHTNESS (34) = 50 stored in scheme 0"},
    {"RemovedVersionRebuilds",
     "debug 4\nhost set KEY_BRIGHTNESS 61\nhost flush\nfile version remove\nexpect-file version missing\n"
     "errlog clear\npower-cut\nexpect-errlog 1 \"check the sensor version\"\nexpect-saved 0 KEY_BRIGHTNESS "
     "50\n"
     "expect-version 8\n",
     0, "ok: version 8"},
    {"ForeignVersionRebuilds", "file version foreign\npower-cut\nexpect-version 8\n", 0, "ok: version 8"},
    {"IspRefusesOnce",
     "isp fail 34 set -4 once\nhost set KEY_BRIGHTNESS 60\nexpect-result -34\nhost set KEY_BRIGHTNESS 60\n"
     "expect-result 0\n",
     0, "ok: the last host call returned 0"},
    {"VideoRefusalIsTheResult",
     "video refuse KEY_WDR_MODE -3\nhost set KEY_WDR_MODE 1\nexpect-result -2368\npower-cut\n"
     "host set KEY_WDR_MODE 2\nexpect-result 0\n",
     0, "ok: the last host call returned 0"},
    {"PowerCutStartsAfresh",
     "host mode 0\nhost set -n KEY_BRIGHTNESS 77\nexpect-isp KEY_BRIGHTNESS 77\npower-cut\nexpect-mode auto\n"
     "expect-isp KEY_BRIGHTNESS 50\n",
     0, "ok: the ISP to hold 50 for KEY_BRIGHTNESS (34)"},
    {"UnknownKeyIsItsOwnCommand", "host set 7777 5\nexpect-command 7777 5\nhost get 7777\nexpect-result 5\n",
     0, "ok: the last host call returned 5"},
    {"PassJudgesTheClock", "host set KEY_SCHEME_START_HOUR 1\nexpect-scheme 0\npass\nexpect-scheme 4\n", 0,
     "ok: scheme 4 (factory default)"},
    {"ResultDiffers", "host flush\nexpect-result 1\necho not reached\n", 1,
     "t.vt:2: expected the last host call to return 1, got 0"},
    {"StoredDiffers", "expect-stored 1 KEY_BRIGHTNESS 51\n", 1,
     "t.vt:1: expected KEY_BRIGHTNESS (34) = 51 stored in scheme 1, got 50"},
    {"FileDiffers", "expect-file 2 missing\n", 1,
     "t.vt:1: expected /mnt/mtd/code/config_file/sensor2.cfg missing, got present"},
};

class VtsimFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(VtsimFaults, ShowWhatTheCameraDoes)
{
    const FaultCase& stCase = GetParam();
    vt::clearDevice();
    simtest::Run stRun =
        simtest::runVtsim({"-q", "--stepped", "--script-name", "t.vt", "-f", "-"}, stCase.pszScript);
    ASSERT_EQ(stCase.nStatus, stRun.nStatus) << stRun.strOut << stRun.strErr;
    std::vector<std::string> vecLines = stCase.nStatus == 0 ? stRun.outLines() : stRun.errLines();
    ASSERT_FALSE(vecLines.empty());
    EXPECT_EQ(stCase.strLine, vecLines.back()) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(std::string::npos, stRun.strOut.find("not reached"));
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimFaults, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& p_stInfo) {
                             return std::string(p_stInfo.param.pszName);
                         });

}  // namespace
