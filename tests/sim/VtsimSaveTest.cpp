// What vtsim says was saved is what the flash holds: with the scheme
// folder read-only, or on a full disk, flush and reset say that the save
// failed and exit 1, nothing is called saved, and the file read afterwards
// holds what it held before. The faults are put in place by a sandbox of
// their own inside the test's (bubblewrap over the test's /mnt).

#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

const char* const kConfig = "/mnt/mtd/code/config_file";

struct FlashCase {
    const char* pszName;
    const char* pszFault;  // the shell lines that make it, run before vtsim
    std::vector<std::string> mounts;  // bubblewrap's mounts of the fault
    const char* pszCommands;
    std::string strError;
};

const std::string kNotSaved =
    "flush: scheme 0 was not saved: the library could not write /mnt/mtd/code/config_file/sensor0.cfg (flush "
    "-1); the file is as it was";

const FlashCase kCases[] = {
    {"ReadOnlyFlush",
     "",
     {"--ro-bind", kConfig, kConfig},
     "set KEY_BRIGHTNESS 61; flush",
     "vtsim: -c command 2: " + kNotSaved},
    {"ReadOnlyReset",
     "",
     {"--ro-bind", kConfig, kConfig},
     "reset",
     "vtsim: -c command 1: reset: the factory settings did not reach the flash: the scheme files or the "
     "version "
     "file could not be written (schemes shows what the files hold)"},
    // A small disk holding the device's files, then filled to the last byte.
    {"FullDiskFlush",
     "cp /tmp/config/* /mnt/mtd/code/config_file/ && cat /dev/zero > /mnt/mtd/code/config_file/fill",
     {"--size", "65536", "--tmpfs", kConfig},
     "set KEY_BRIGHTNESS 61; flush",
     "vtsim: -c command 2: " + kNotSaved},
};

class VtsimSave : public testing::TestWithParam<FlashCase> {};

TEST_P(VtsimSave, SaysSavedOnlyWhenTheFlashHoldsIt)
{
    const FlashCase& c = GetParam();
    vt::clearDevice();
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    ASSERT_TRUE(vt::makeDirs("/tmp/config"));
    for (const auto& file : simtest::snapshot(kConfig))
        ASSERT_TRUE(
            vt::writeFile("/tmp/config/" + file.first.substr(file.first.rfind('/') + 1), file.second));

    // The faulty world, the commands, and a second run that reads the file
    // back in that same world.
    std::string strVtsim;
    for (const std::string& strWord : simtest::vtsimCommand())
        strVtsim += "'" + strWord + "' ";
    std::string strScript = std::string(c.pszFault) + (*c.pszFault != '\0' ? " 2>/dev/null; " : "") +
                            strVtsim + "--wait-scale 0.01 -q -c \"$1\"; status=$?; echo ==; " + strVtsim +
                            "--wait-scale 0.01 -q -c 'saved 0 brightness' 2>/dev/null; exit $status";
    std::vector<std::string> vecArgv = {"bwrap", "--dev-bind", "/", "/"};
    vecArgv.insert(vecArgv.end(), c.mounts.begin(), c.mounts.end());
    vecArgv.insert(vecArgv.end(), {"--", "sh", "-c", strScript, "sh", c.pszCommands});
    simtest::Run stRun = simtest::runProgram(vecArgv, "", {"TZ=UTC0"});

    EXPECT_EQ(1, stRun.nStatus) << stRun.strErr;
    std::vector<std::string> vecErrors = stRun.errLines();
    EXPECT_NE(vecErrors.end(), std::find(vecErrors.begin(), vecErrors.end(), c.strError)) << stRun.strErr;
    std::vector<std::string> vecOut = stRun.outLines();
    auto itRead = std::find(vecOut.begin(), vecOut.end(), "==");
    ASSERT_NE(vecOut.end(), itRead) << stRun.strOut;
    for (auto it = vecOut.begin(); it != itRead; ++it) {
        EXPECT_EQ(std::string::npos, it->find(" saved to ")) << *it;
        EXPECT_EQ(std::string::npos, it->find("factory reset:")) << *it;
    }
    EXPECT_NE(vecOut.end(), std::find(itRead, vecOut.end(), " 34  KEY_BRIGHTNESS  50")) << stRun.strOut;
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimSave, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FlashCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

}  // namespace
