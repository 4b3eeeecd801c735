// tools/vtsim as people start it: a state folder of their own that outlives
// the run, so that what one run saved the next one finds; one run at a time
// on it; a fresh folder seeded whole or not at all; and folders that are
// not a state folder, refused before anything is started or written.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DeviceSandbox.h"
#include "SensorKeys.h"
#include "SimRun.h"

namespace {

const char* const kState = "/tmp/launcher/state";

std::vector<std::string> launcher(const std::vector<std::string>& p_vecArgs)
{
    std::vector<std::string> vecArgv = {"/bin/bash", vt::sourcePath("tools/vtsim"), "--build", VT_BINARY_DIR};
    vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
    return vecArgv;
}

simtest::Run launch(const std::vector<std::string>& p_vecArgs, const std::vector<std::string>& p_vecEnv = {})
{
    std::vector<std::string> vecEnv = {"TZ=UTC0"};
    vecEnv.insert(vecEnv.end(), p_vecEnv.begin(), p_vecEnv.end());
    return simtest::runProgram(launcher(p_vecArgs), "", vecEnv);
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& p_strFolder)
{
    std::vector<std::string> vecNames;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(p_strFolder, ec))
        vecNames.push_back(entry.path().filename().string());
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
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

// One run per state folder: a second run while the first holds it names
// the holder in one line and starts nothing, so it cannot drop what the
// first saves; once the first has ended the folder is free again.
TEST_F(VtsimLauncher, OneRunAtATimePerStateFolder)
{
    ASSERT_EQ(0, launch({"--state", kState, "-q", "-c", "status"}).nStatus);
    const std::string strLock = std::string(kState) + "/vtsim.lock";
    simtest::Background stFirst =
        simtest::startProgram(launcher({"--state", kState, "-q", "--wait-scale", "0.01", "-c",
                                        "sleep 2; set KEY_BRIGHTNESS 71; flush"}),
                              "/tmp/launcher/first.out", {"TZ=UTC0"});
    ASSERT_GT(stFirst.nPid, 0);
    const std::string strHolder = std::to_string(stFirst.nPid) + " tools/vtsim ";
    auto objEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (vt::readFile(strLock).rfind(strHolder, 0) != 0 && std::chrono::steady_clock::now() < objEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    simtest::Run stSecond = launch({"--state", kState, "-q", "-c", "set KEY_BRIGHTNESS 22; flush"});
    EXPECT_EQ(2, stSecond.nStatus);
    // The holder as it was started, cut to 80 characters.
    std::string strStarted =
        std::string("tools/vtsim --build ") + VT_BINARY_DIR +
        " --state /tmp/launcher/state -q --wait-scale 0.01 -c sleep 2; set KEY_BRIGHTNESS 71; flush";
    if (strStarted.size() > 80)
        strStarted = strStarted.substr(0, 80) + "...";
    EXPECT_EQ(std::vector<std::string>{"vtsim: state folder /tmp/launcher/state is in use by process " +
                                       std::to_string(stFirst.nPid) + " (" + strStarted +
                                       "): one run at a time"},
              stSecond.errLines());
    EXPECT_EQ("", stSecond.strOut);

    simtest::Run stFirstDone = simtest::finish(stFirst);
    EXPECT_EQ(0, stFirstDone.nStatus) << stFirstDone.strOut;
    EXPECT_EQ(71u, simtest::valueOf(
                       simtest::schemeRecords(std::string(kState) + "/mnt/mtd/code/config_file/sensor0.cfg"),
                       KEY_BRIGHTNESS));
    simtest::Run stAfter = launch({"--state", kState, "-q", "get", "KEY_BRIGHTNESS"});
    EXPECT_EQ(0, stAfter.nStatus) << stAfter.strErr;
    EXPECT_EQ("KEY_BRIGHTNESS (34) = 71  (scheme 0)\n", stAfter.strOut);
}

// The lock file of a run that died holds no lock: the next run takes the
// folder and names itself in it.
TEST_F(VtsimLauncher, AStaleLockFileIsNoHold)
{
    ASSERT_EQ(0, launch({"--state", kState, "-q", "-c", "status"}).nStatus);
    const std::string strLock = std::string(kState) + "/vtsim.lock";
    ASSERT_TRUE(vt::writeFile(strLock, "4000000 tools/vtsim serve\n"));
    simtest::Run stRun = launch({"--state", kState, "-q", "get", "KEY_BRIGHTNESS"});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strErr;
    EXPECT_TRUE(
        simtest::lineMatches("{*} tools/vtsim --build {*} --state /tmp/launcher/state -q get KEY_BRIGHTNESS",
                             vt::readFile(strLock).substr(0, vt::readFile(strLock).find('\n'))))
        << vt::readFile(strLock);
    EXPECT_EQ(std::string::npos, vt::readFile(strLock).find("4000000"));
}

// A fresh state folder is seeded whole or not at all: cut short after any
// step (vtsim dying while it seeds, or the launcher just before the
// rename), no state folder is left, and the next start seeds a whole one,
// removing what the cut left beside it.
TEST_F(VtsimLauncher, ASeedingCutShortLeavesNoHalfSeededFolder)
{
    const char* const kSteps[] = {"folders",
                                  "Style.xml",
                                  "Style_dome.xml",
                                  "StyleDiversity.xml",
                                  "StyleDiversity_dome.xml",
                                  "moduleConfig.xml",
                                  "machineinfo.ini",
                                  "marker",
                                  "seeded"};
    for (const char* pszStep : kSteps) {
        vt::clearDevice();
        ASSERT_TRUE(vt::makeDirs("/tmp/launcher"));
        simtest::Run stCut = launch({"--state", kState, "-q", "-c", "status"},
                                    {std::string("VTSIM_SEED_DIES_AFTER=") + pszStep});
        EXPECT_NE(0, stCut.nStatus) << pszStep;
        EXPECT_FALSE(vt::fileExists(kState)) << pszStep;
        simtest::Run stNext = launch({"--state", kState, "--wait-scale", "0.01", "get", "KEY_BRIGHTNESS"});
        EXPECT_EQ(0, stNext.nStatus) << pszStep << ": " << stNext.strErr;
        EXPECT_TRUE(
            hasLine(stNext.errLines(),
                    "vtsim: device state /tmp/launcher/state: first start, seeded with the factory files of "
                    "{*}/data/device"))
            << pszStep << ": " << stNext.strErr;
        EXPECT_EQ("KEY_BRIGHTNESS (34) = 50  (scheme 0)\n", stNext.strOut) << pszStep;
        EXPECT_EQ(std::vector<std::string>{"state"}, namesIn("/tmp/launcher")) << pszStep;
    }
    // A folder made empty beforehand is seeded the same way.
    vt::clearDevice();
    ASSERT_TRUE(vt::makeDirs(kState));
    simtest::Run stEmpty = launch({"--state", kState, "-q", "get", "KEY_BRIGHTNESS"});
    EXPECT_EQ(0, stEmpty.nStatus) << stEmpty.strErr;
    EXPECT_EQ((std::vector<std::string>{"hd1", "mnt", "vtsim.lock"}), namesIn(kState));
}

// What an older seeding cut short left in the folder itself is named, with
// the command that clears it.
TEST_F(VtsimLauncher, AHalfSeededFolderIsNamed)
{
    ASSERT_TRUE(vt::makeDirs(std::string(kState) + "/hd1/moduleConfig/sensorConfig/style"));
    ASSERT_TRUE(vt::makeDirs(std::string(kState) + "/mnt/mtd/code"));
    ASSERT_TRUE(vt::writeFile(std::string(kState) + "/hd1/moduleConfig/sensorConfig/style/Style.xml", "<St"));
    simtest::Run stRun = launch({"--state", kState, "-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(
        std::vector<std::string>{"vtsim: /tmp/launcher/state is half-seeded (its first start was cut "
                                 "short): rm -rf /tmp/launcher/state clears it, and the next start seeds "
                                 "it afresh"},
        stRun.errLines());
    EXPECT_EQ("", stRun.strOut);
}

// Files named on the command line are read where they lie, also below
// /tmp, which the sandbox keeps private; one that cannot be read there is
// refused with the reason, and a file to write where nobody would find it
// is refused too.
TEST_F(VtsimLauncher, TheFilesItIsGivenAreReadWhereTheyLie)
{
    const std::string strNamed = "/tmp/launcher/named";
    ASSERT_TRUE(vt::makeDirs(strNamed + "/factory"));
    ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/S4M.profile"), strNamed + "/S4M.profile"));
    ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/moduleConfig.xml"), strNamed + "/modules.xml"));
    ASSERT_TRUE(simtest::copyShippedFactory(strNamed + "/factory"));
    simtest::Run stRun =
        launch({"--state", kState, "-q", "--profile", strNamed + "/S4M.profile", "--module-config",
                strNamed + "/modules.xml", "--factory", strNamed + "/factory", "-c", "version"});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strErr;
    EXPECT_EQ(std::vector<std::string>{"IA-SIM 3.4.0 S4M-1440P build 2026-11-20"}, stRun.outLines());

    const struct {
        std::vector<std::string> args;
        int nStatus;
        std::string strError;
    } kRefused[] = {
        {{"--profile", strNamed + "/none.profile", "-c", "version"},
         2,
         "vtsim: --profile /tmp/launcher/named/none.profile: cannot read it: No such file or directory"},
        {{"--module-config", "/mnt/modules.xml", "-c", "version"},
         2,
         "vtsim: --module-config /mnt/modules.xml: it lies in this machine's /mnt, which the device sandbox "
         "replaces by the device's own: copy it elsewhere"},
        {{"-c", "style /tmp/launcher/style.xml"},
         1,
         "vtsim: -c command 1: style: '/tmp/launcher/style.xml' would be written into the device sandbox's "
         "own "
         "/tmp, which nobody outside it sees: name a file below the folder vtsim was started in"},
    };
    for (const auto& c : kRefused) {
        std::vector<std::string> vecArgs = {"--state", kState, "-q"};
        vecArgs.insert(vecArgs.end(), c.args.begin(), c.args.end());
        simtest::Run stRefused = launch(vecArgs);
        EXPECT_EQ(c.nStatus, stRefused.nStatus) << c.strError;
        EXPECT_EQ(std::vector<std::string>{c.strError}, stRefused.errLines());
    }
}

struct StateCase {
    const char* pszName;
    const char* pszFolder;
    const char* pszFile;  // laid into the folder first, when given
    const char* pszLinkTo;  // the folder is a link to this, when given
    std::vector<std::string> args;
    std::string strError;
};

const StateCase kStateCases[] = {
    {"AFile",
     "/tmp/launcher/file",
     nullptr,
     nullptr,
     {},
     "vtsim: state folder /tmp/launcher/file is not a folder"},
    {"OtherFiles",
     "/tmp/launcher/home",
     "/tmp/launcher/home/notes.txt",
     nullptr,
     {},
     "vtsim: /tmp/launcher/home is not a state folder: it holds notes.txt (a state folder holds only mnt/, "
     "hd1/, vtsim.lock and vtsim.history)"},
    {"MntNotAFolder",
     "/tmp/launcher/odd",
     "/tmp/launcher/odd/mnt",
     nullptr,
     {},
     "vtsim: /tmp/launcher/odd is not a state folder: mnt is not a folder"},
    {"TheRoot",
     "/",
     nullptr,
     nullptr,
     {},
     "vtsim: refusing the state folder /: it lies in this machine's device folders"},
    // The sandbox's /mnt stands for the machine's: nothing may be made there.
    {"BelowMnt",
     "/mnt/x/state",
     nullptr,
     nullptr,
     {},
     "vtsim: refusing the state folder /mnt/x/state: it lies in this machine's device folders"},
    {"LinkBelowHd1",
     "/tmp/launcher/link",
     nullptr,
     "/hd1/y/state",
     {},
     "vtsim: refusing the state folder /tmp/launcher/link: it lies in this machine's device folders"},
    {"ScriptIsAFolder",
     "/tmp/launcher/fresh",
     nullptr,
     nullptr,
     {"-f", "/tmp/launcher"},
     "vtsim: the script /tmp/launcher is a folder, not a file of commands"},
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
    if (c.pszLinkTo != nullptr) {
        ASSERT_EQ(0, symlink(c.pszLinkTo, c.pszFolder));
    }
    auto vecBefore = simtest::snapshot("/tmp/launcher");
    std::vector<std::string> vecArgs = {"--state", strFolder};
    vecArgs.insert(vecArgs.end(), c.args.begin(), c.args.end());
    if (c.args.empty())
        vecArgs.insert(vecArgs.end(), {"-c", "status"});
    simtest::Run stRun = launch(vecArgs);
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(std::vector<std::string>{c.strError}, stRun.errLines());
    EXPECT_EQ("", stRun.strOut);
    EXPECT_TRUE(vecBefore == simtest::snapshot("/tmp/launcher")) << "the folder changed";
    EXPECT_EQ(std::vector<std::string>{}, namesIn("/mnt"));
    EXPECT_EQ(std::vector<std::string>{}, namesIn("/hd1"));
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimLauncherState, testing::ValuesIn(kStateCases),
                         [](const testing::TestParamInfo<StateCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

}  // namespace
