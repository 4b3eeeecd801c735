// tools/vtsim as people start it: a state folder of their own that outlives
// the run, so that what one run saved the next one finds; and folders that
// are not a state folder, refused before anything is started or written.

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SensorKeys.h"
#include "SimRun.h"

namespace {

const char* const kState = "/tmp/launcher/state";

simtest::Run launch(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput = "")
{
    std::vector<std::string> vecArgv = {"/bin/bash", vt::sourcePath("tools/vtsim"), "--build", VT_BINARY_DIR};
    vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
    return simtest::runProgram(vecArgv, p_strInput, {"TZ=UTC0"});
}

bool hasLine(const std::vector<std::string>& p_vecLines, const std::string& p_strPattern)
{
    for (const std::string& strLine : p_vecLines)
        if (simtest::lineMatches(p_strPattern, strLine))
            return true;
    return false;
}

class VtsimLauncher : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/tmp/launcher"));
    }
};

TEST_F(VtsimLauncher, ASavedSchemeSurvivesARestart)
{
    simtest::Run stFirst =
        launch({"--state", kState, "--wait-scale", "0.01", "-c", "set KEY_BRIGHTNESS 70; flush"});
    ASSERT_EQ(0, stFirst.nStatus) << stFirst.strErr;
    EXPECT_TRUE(
        hasLine(stFirst.errLines(), "vtsim: device state /tmp/launcher/state: first start, seeded with {*}"));
    std::vector<KeyVal> vecSaved =
        simtest::schemeRecords(std::string(kState) + "/mnt/mtd/code/config_file/sensor0.cfg");
    ASSERT_EQ(85u, vecSaved.size());
    EXPECT_EQ(70u, simtest::valueOf(vecSaved, KEY_BRIGHTNESS));

    // A script from a file the sandbox does not see: handed over on
    // standard input, its errors still name it.
    ASSERT_TRUE(
        vt::writeFile("/tmp/launcher/second.vt", "get KEY_BRIGHTNESS\nset KEY_BRIGHTNESS 71\nget 9999\n"));
    simtest::Run stSecond =
        launch({"--state", kState, "--wait-scale", "0.01", "-f", "/tmp/launcher/second.vt"});
    EXPECT_EQ(1, stSecond.nStatus);
    EXPECT_TRUE(
        hasLine(stSecond.errLines(), "vtsim: device state /tmp/launcher/state: as an earlier run left it"));
    EXPECT_TRUE(hasLine(stSecond.outLines(), "KEY_BRIGHTNESS (34) = 70  (scheme 0)")) << stSecond.strOut;
    ASSERT_FALSE(stSecond.errLines().empty());
    EXPECT_EQ(
        "vtsim: /tmp/launcher/second.vt:3: get: unknown key 9999: the key-command table has no such key",
        stSecond.errLines().back());
    // The unsaved 71 is gone with the run.
    EXPECT_EQ(70u, simtest::valueOf(
                       simtest::schemeRecords(std::string(kState) + "/mnt/mtd/code/config_file/sensor0.cfg"),
                       KEY_BRIGHTNESS));

    // One command: the answer alone on standard output, the start lines on
    // standard error.
    simtest::Run stGet = launch({"--state", kState, "--wait-scale", "0.01", "get", "KEY_BRIGHTNESS"});
    EXPECT_EQ(0, stGet.nStatus) << stGet.strErr;
    EXPECT_EQ("KEY_BRIGHTNESS (34) = 70  (scheme 0)\n", stGet.strOut);
    EXPECT_TRUE(
        hasLine(stGet.errLines(), "vtsim: init took {*} s; scheme 0 of 4 user schemes, mode automatic"))
        << stGet.strErr;
}

struct StateCase {
    const char* pszName;
    const char* pszFolder;
    const char* pszFile;  // laid into the folder first, when given
    std::string strError;
};

const StateCase kStateCases[] = {
    {"AFile", "/tmp/launcher/file", nullptr, "vtsim: state folder /tmp/launcher/file is not a folder"},
    {"OtherFiles", "/tmp/launcher/home", "/tmp/launcher/home/notes.txt",
     "vtsim: /tmp/launcher/home is not a state folder: it holds notes.txt (a state folder holds only mnt/ "
     "and hd1/)"},
    {"MntNotAFolder", "/tmp/launcher/odd", "/tmp/launcher/odd/mnt",
     "vtsim: /tmp/launcher/odd is not a state folder: mnt is not a folder"},
    {"TheRoot", "/", nullptr, "vtsim: refusing the state folder /: it lies in this machine's device folders"},
};

class VtsimLauncherState : public testing::TestWithParam<StateCase> {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/tmp/launcher"));
    }
};

TEST_P(VtsimLauncherState, IsRefusedBeforeAnythingStarts)
{
    const StateCase& c = GetParam();
    std::string strFolder = c.pszFolder;
    if (strFolder == "/tmp/launcher/file") {
        ASSERT_TRUE(vt::writeFile(strFolder, "x"));
    }
    if (c.pszFile != nullptr) {
        ASSERT_TRUE(vt::makeDirs(strFolder));
        ASSERT_TRUE(vt::writeFile(c.pszFile, "x"));
    }
    auto vecBefore = simtest::snapshot("/tmp/launcher");
    simtest::Run stRun = launch({"--state", strFolder, "-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(std::vector<std::string>{c.strError}, stRun.errLines());
    EXPECT_EQ("", stRun.strOut);
    EXPECT_TRUE(vecBefore == simtest::snapshot("/tmp/launcher")) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimLauncherState, testing::ValuesIn(kStateCases),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.pszName; });

}  // namespace
