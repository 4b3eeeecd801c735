// Saving, restoring and reverting schemes, and the return to factory
// settings, observed in the scheme files and the ISP's call log.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"
#include "FifoWatch.h"
#include "FolderFault.h"

namespace {

using vt::eventually;
using vt::Sets;

// Drives a sensor controller through saving, restoring, reverting and factory reset, and compares
// four views of the result: the scheme files, the cached scheme values, the simulated ISP and the
// assertion texts caught from stdout. A set changes the cache and the ISP, flush carries the
// current scheme to its file, and a revert brings the file back into the cache and the ISP. The
// fixtures build on one another: one starts in manual mode, one starts under the clock with a
// narrower window, one adds saved user values. The ISP's call log is shared, so tests clear it
// just before the operation they measure.
class PersistenceTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        startManual();
    }
};

// Scheme 0 is current after the manual start, so flush writes its file with brightness 60 in place
// of 50. Scheme 1's file must still equal its factory records, which shows that a flush does not
// rewrite the other scheme.
TEST_F(PersistenceTest, FlushSavesTheCurrentSchemeAsItsRecords)
{
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 60, true));
    EXPECT_EQ(0, m_objController.flush());
    std::vector<KeyVal> vecExpected = vt::tinyScheme(1, 0, 0, 24, 0);
    vt::setValue(vecExpected, KEY_BRIGHTNESS, 60);
    EXPECT_EQ(vecExpected, vt::readScheme(vt::schemeFile(0)));
    EXPECT_EQ(vt::tinyScheme(0, 0, 0, 24, 0), vt::readScheme(vt::schemeFile(1))) << "only the current scheme";
}

TEST_F(PersistenceTest, FlushRefusesABadWindowAndSavesNothingForTheDefaultScheme)
{
    std::string strBefore = vt::readFile(vt::schemeFile(0));
    // The set accepts a window from 18 to 8 and returns 0; the order of the two hours is judged at
    // flush. The refusal covers the whole scheme, so brightness 61, valid by itself, does not
    // reach the file either.
    ASSERT_EQ(0, m_objController.setParameters("(8001,18)(8003,8)(34,61)", true));
    EXPECT_EQ(SNS_WINDOW_INVERTED, m_objController.flush());
    EXPECT_EQ(strBefore, vt::readFile(vt::schemeFile(0)));

    // Two schemes have files here, 0 and 1, so index 2 is the default scheme. Flushing it succeeds
    // without creating a file, and scheme 0's inverted window no longer makes flush fail because
    // scheme 0 is not current.
    ASSERT_TRUE(m_objController.setParamScheme(2));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 62, true));
    EXPECT_EQ(0, m_objController.flush());
    EXPECT_FALSE(vt::fileExists(vt::schemeFile(2)));
    EXPECT_EQ(strBefore, vt::readFile(vt::schemeFile(0)));
}

TEST_F(PersistenceTest, RestoreSendsTheStoredValueThroughItsHandlerAgain)
{
    vt::RecordingVideo objVideo;
    m_objController.setVideoStreamModule(&objVideo);
    ASSERT_EQ(0, m_objController.setParameter(KEY_BEAWAY, 1, true));
    ASSERT_EQ(0, m_objController.setParameter(KEY_MIRROR, 1, true));
    // The last argument false sends mirror 3 without storing it, so the cache still holds 1. That
    // gap between the ISP and the store is what restore has to close.
    ASSERT_EQ(0, m_objController.setParameter(KEY_MIRROR, 3, false));
    isp_sim::clearCallLog();
    objVideo.clear();

    // The stored mirror 1 goes through the handler, which combines it with the corridor mode set
    // above and sends 2. ISP and video module both get 2, while the cache keeps the uncombined 1;
    // caching the sent value would turn it a second time at the next restore.
    EXPECT_EQ(0, m_objController.restore(KEY_MIRROR));
    EXPECT_EQ((Sets{{2384, 2}}), vt::sentSets()) << "mirror 1 turned by the corridor mode";
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2384, 2}}), objVideo.calls());
    EXPECT_EQ(1u, cached(0, KEY_MIRROR));
    // The module is a local of this test and the controller outlives it, so the pointer is
    // withdrawn before the test body ends.
    m_objController.setVideoStreamModule(nullptr);

    std::string strOut = vt::captureStdout([&] { EXPECT_EQ(-1, m_objController.restore(4242)); });
    EXPECT_EQ(std::vector<std::string>{"-1 != nPos"}, vt::assertConds(strOut));
    EXPECT_NE(std::string::npos, strOut.find("restore key(4242) failed! make sure it is sensor ui key \n"));
}

// The iris nudge leaves the exposure mode at 3 in the ISP, but the stored modes remain 1 and 2,
// and restoreAeMode sends those two, exposure first. When the ISP refuses the exposure mode, the
// method returns false and never sends 1536.
TEST_F(PersistenceTest, TheLensNudgesLeaveModesThatRestoreAeModeTakesBack)
{
    ASSERT_EQ(0, m_objController.setParameters("(16,1)(1536,2)", true));
    ASSERT_TRUE(m_objController.irisUp());
    ASSERT_TRUE(m_objController.focusFar());
    EXPECT_EQ(3, isp_sim::value(KEY_EXPOSE_MODE));
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.restoreAeMode());
    EXPECT_EQ((Sets{{16, 1}, {1536, 2}}), vt::sentSets());

    isp_sim::clearCallLog();
    isp_sim::failOnce(16, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(m_objController.restoreAeMode());
    EXPECT_EQ((std::vector<int32_t>{16}), vt::sentCommands()) << "the focus mode waits for the exposure mode";
}

// Brightness goes 70 to 50 and the threshold 44 to 30, the values in the scheme file. The log
// holds just 34 and 146, so a revert sends what differs from the file and not the whole scheme.
TEST_F(PersistenceTest, RevertDropsUnsavedChanges)
{
    ASSERT_EQ(0, m_objController.setParameters("(34,70)(146,44)", true));
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ(50u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(30u, cached(0, KEY_NTD_THR));
    std::vector<int32_t> vecCmds = vt::sentCommands();
    EXPECT_EQ((std::vector<int32_t>{34, 146}), vecCmds);
}

// A refusal does not stop a revert or make it return false. The log lists 145 although the ISP
// refused it, then 152, and the cache takes the file's 60 and 30 for both, so cache and ISP may
// disagree afterwards.
TEST_F(PersistenceTest, RevertGoesOnWhenTheIspRefusesAThresholdPair)
{
    ASSERT_EQ(0, m_objController.setParameters("(145,70)(152,10)", true));
    isp_sim::failAlways(145, IA_CMD_OPT_SET, -1);
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ((std::vector<int32_t>{145, 152}), vt::sentCommands()) << "the time pair after it still reverts";
    EXPECT_EQ(60u, cached(0, KEY_DTN_THR));
    EXPECT_EQ(30u, cached(0, KEY_NTD_M));
}

// A threshold the ISP refused during a revert is stored all the same, so
// the ISP owes the scheme that value: the passes send it until it is taken.
TEST_F(PersistenceTest, AThresholdRefusedInARevertIsSentAgainByThePasses)
{
    ASSERT_EQ(0, m_objController.setParameter(KEY_DTN_THR, 70, true));
    isp_sim::failOnce(KEY_DTN_THR, IA_CMD_OPT_SET, -1);
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ(60u, cached(0, KEY_DTN_THR));
    EXPECT_EQ(70, isp_sim::value(KEY_DTN_THR));
    // The disagreement, 60 stored against 70 in the ISP, is checked while the controller is still
    // in manual mode. Mode 1 hands the scheme to the sensor thread, whose passes then deliver the
    // 60, hence the wait instead of an immediate check.
    ASSERT_TRUE(m_objController.setParamMode(1));
    EXPECT_TRUE(eventually([] { return isp_sim::value(KEY_DTN_THR) == 60; }));
    EXPECT_EQ(30, isp_sim::value(KEY_NTD_THR)) << "with its stored partner";
}

// The default scheme has no file to go back to, so the revert returns true, sends nothing and
// leaves brightness 71 in force. A true result therefore does not prove that values were changed.
TEST_F(PersistenceTest, RevertOfTheDefaultSchemeChangesNothing)
{
    ASSERT_TRUE(m_objController.setParamScheme(2));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 71, true));
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ(Sets{}, vt::sentSets());
    EXPECT_EQ(71, isp_sim::value(KEY_BRIGHTNESS));
}

// Only a whole scheme file of this library is reverted to: anything else
// reverts nothing and says so, and the unsaved change stays in force.
TEST_F(PersistenceTest, RevertOfAFileThatCannotBeReadWholeRevertsNothing)
{
    std::vector<KeyVal> vecSwapped = vt::tinyScheme(0, 0, 0, 24, 0);
    // Swapping two neighbouring records keeps the size and the set of keys intact, so the order of
    // the keys is the one thing wrong with this file.
    std::swap(vecSwapped[5], vecSwapped[6]);
    std::vector<KeyVal> vecShort = vt::tinyScheme(0, 0, 0, 24, 0);
    // Ten complete records, fewer than a scheme has, so the size check catches the file before its
    // keys are looked at.
    vecShort.resize(10);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> lay;  // puts it in the scheme file's place
        std::string cond;  // the file's own report
    } cases[] = {
        {"missing", [](const std::string&) {}, "file.open(file_name)"},
        {"a folder", [](const std::string& f) { ASSERT_TRUE(vt::makeDirs(f)); }, "file.open(file_name)"},
        {"short", [&](const std::string& f) { vt::writeScheme(f, vecShort); },
         "nSize == sizeof(KeyVal)*p_nKeyValNum"},
        {"keys out of order", [&](const std::string& f) { vt::writeScheme(f, vecSwapped); },
         "nForeign == nRecords"},
        {"random bytes",
         [](const std::string& f) { ASSERT_TRUE(vt::writeFile(f, std::string(192, '\xa7'))); },
         "nForeign == nRecords"},
    };
    ASSERT_TRUE(m_objController.setParamScheme(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 72, true));
        // remove_all, because the previous case may have left a folder in this place rather than a
        // file. The missing case relies on it too, since its own step lays nothing.
        std::filesystem::remove_all(vt::schemeFile(1));
        c.lay(vt::schemeFile(1));
        isp_sim::clearCallLog();
        std::string strOut =
            vt::captureStdout([&] { EXPECT_FALSE(m_objController.resetToLastParameters()); });
        // A failed read is reported twice: first by the file code with the actual cause, last by
        // the revert that called it. The first entry thus tells the cases apart and the last is
        // the same for all five.
        std::vector<std::string> vecConds = vt::assertConds(strOut);
        ASSERT_FALSE(vecConds.empty());
        EXPECT_EQ(c.cond, vecConds.front());
        EXPECT_EQ("SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum)", vecConds.back());
        EXPECT_EQ(Sets{}, vt::sentSets());
        // Nothing may be taken over from a bad file, not even the part that was readable: the
        // changed brightness stays 72 in cache and ISP, and the untouched contrast stays 50.
        EXPECT_EQ(72u, cached(1, KEY_BRIGHTNESS));
        EXPECT_EQ(50u, cached(1, KEY_CONTRAST));
        EXPECT_EQ(72, isp_sim::value(KEY_BRIGHTNESS));
    }
    // The last case left a file here, which has to go before a pipe can take its name. Opening a
    // pipe to read can block until a writer appears, so the count of opens matters as well as the
    // false result.
    std::filesystem::remove_all(vt::schemeFile(1));
    vt::FifoWatch objPipe(vt::schemeFile(1));
    ASSERT_TRUE(objPipe.made());
    vt::captureStdout([&] { EXPECT_FALSE(m_objController.resetToLastParameters()); });
    EXPECT_EQ(0, objPipe.opens()) << "a pipe is never opened";
}

// A save that cannot reach the flash fails flush, and the file keeps what
// was saved before; a revert then brings exactly that back.
struct SaveFault {
    const char* name;
    int kind;  // a FolderFault kind, or -1: the temporary file is blocked by a folder
};

// Runs the same check once for each way of making a save fail.
class FailedSaveTest : public PersistenceTest, public testing::WithParamInterface<SaveFault> {};

TEST_P(FailedSaveTest, FlushFailsAndTheOldFileStays)
{
    const std::string strBefore = vt::readFile(vt::schemeFile(0));
    ASSERT_EQ(0, m_objController.setParameter(KEY_BRIGHTNESS, 61, true));
    // Held by pointer at test scope so that the folder fault lasts beyond the flush, through the
    // revert below. The case with kind -1 leaves it empty.
    std::unique_ptr<vt::FolderFault> pFolder;
    if (GetParam().kind < 0) {
        // A folder under the temporary file's name cannot be opened for writing, so the save fails
        // before the real scheme file is touched.
        ASSERT_TRUE(vt::makeDirs(vt::schemeFile(0) + ".tmp"));
    } else {
        pFolder = std::make_unique<vt::FolderFault>("/mnt/mtd/code/config_file",
                                                    static_cast<vt::FolderFault::Kind>(GetParam().kind));
        // Where the fault cannot be set up on this machine the case is skipped, since the flush
        // would then succeed and the checks would mean nothing.
        if (!pFolder->active())
            GTEST_SKIP() << pFolder->error();
    }

    std::string strOut = vt::captureStdout([&] { EXPECT_EQ(-1, m_objController.flush()); });
    EXPECT_EQ(strBefore, vt::readFile(vt::schemeFile(0)));
    std::vector<std::string> vecConds = vt::assertConds(strOut);
    ASSERT_FALSE(vecConds.empty());
    EXPECT_EQ("nSize == sizeof(KeyVal)*p_nKeyValSum", vecConds.back());

    // The revert reads the file that the failed save left alone. It holds 50 against the cached
    // 61, so brightness is the single value sent.
    isp_sim::clearCallLog();
    EXPECT_TRUE(m_objController.resetToLastParameters());
    EXPECT_EQ((Sets{{KEY_BRIGHTNESS, 50}}), vt::sentSets());
    EXPECT_EQ(50u, cached(0, KEY_BRIGHTNESS));
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSaveTest,
                         testing::Values(SaveFault{"TemporaryFileBlocked", -1},
                                         SaveFault{"ReadOnlyFolder", vt::FolderFault::ReadOnly},
                                         SaveFault{"FullFolder", vt::FolderFault::Full}),
                         [](const testing::TestParamInfo<SaveFault>& p_stInfo) {
                             // The name becomes the last part of the test's name, so it must be
                             // unique in the list and made of letters, digits or underscores.
                             return p_stInfo.param.name;
                         });

// The return values differ on a controller that was never started: flush and revert report success
// with nothing to do, while restore and the factory reset report failure.
TEST_F(PersistenceTest, BeforeInitNothingIsSavedOrReverted)
{
    ISensorController objFresh;
    EXPECT_EQ(0, objFresh.flush());
    EXPECT_EQ(-1, objFresh.restore(KEY_BRIGHTNESS));
    EXPECT_TRUE(objFresh.resetToLastParameters());
    EXPECT_FALSE(objFresh.resetParameters());
}

// A factory window of 08:00 to 18:00 and the clock at 20:00.
class ResetTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        std::string strStyle = vt::kTinyStyle;
        // The lengths 19 and 20 are those of the searched texts, so each attribute is replaced
        // exactly. If the style text no longer contains one of them, find yields npos and replace
        // throws out_of_range instead of leaving the window unchanged. The edited file and the
        // clock must both be in place before start reads them.
        strStyle.replace(strStyle.find("id=\"8001\" value=\"0\""), 19, "id=\"8001\" value=\"8\"");
        strStyle.replace(strStyle.find("id=\"8003\" value=\"24\""), 20, "id=\"8003\" value=\"18\"");
        ASSERT_TRUE(vt::writeFile(vt::kStyleFile, strStyle));
        RuntimeControl::setDeviceTimeFixed(vt::clockAt(20, 0));
        start();
    }
};

TEST_F(ResetTest, FactoryResetRewritesEverySchemeAndHandsBackToTheClock)
{
    ASSERT_EQ(2, currentScheme()) << "the factory window does not cover 20:00";
    // Manual mode comes first, otherwise the clock could take the controller off scheme 1 between
    // the selection and the flush.
    manual();
    ASSERT_TRUE(m_objController.setParamScheme(1));
    ASSERT_EQ(0, m_objController.setParameters("(8000,1)(8001,19)(8003,24)(34,90)", true));
    ASSERT_EQ(0, m_objController.flush());
    // A file of no scheme, to show that the reset clears more from this folder than the scheme
    // files it writes again.
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/code/config_file/sensor_extra.cfg", "x"));
    isp_sim::clearCallLog();

    EXPECT_TRUE(m_objController.resetParameters());

    EXPECT_FALSE(vt::fileExists("/mnt/mtd/code/config_file/sensor_extra.cfg"));
    EXPECT_EQ(vt::tinyScheme(1, 8, 0, 18, 0), vt::readScheme(vt::schemeFile(0)));
    EXPECT_EQ(vt::tinyScheme(0, 8, 0, 18, 0), vt::readScheme(vt::schemeFile(1)));
    // The length is passed because the text contains zero bytes; without it the string would end
    // after the first byte and never match the four-byte file.
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));
    Sets vecSent = vt::sentSets();
    ASSERT_FALSE(vecSent.empty());
    EXPECT_EQ((std::pair<int32_t, uint32_t>(34, 50)), vecSent.front()) << "the factory values first";
    int nMode = -1;
    EXPECT_TRUE(m_objController.getParamMode(nMode));
    EXPECT_EQ(1, nMode);
    EXPECT_TRUE(m_objController.getSensorStatus());
    // Scheme 0 right after the reset, then the clock's choice.
    EXPECT_TRUE(eventually([&] { return currentScheme() == 2; }));
}

// Scheme 1 saved with the user's values, as a reset finds a camera.
class FailedResetTest : public ResetTest {
protected:
    // Leaves the controller in manual mode on scheme 1, with brightness 90 and a window from 19 to
    // 24 both in the cache and on flash. The derived tests apply their folder fault after this, so
    // these saves still succeed.
    void SetUp() override
    {
        ResetTest::SetUp();
        manual();
        ASSERT_TRUE(m_objController.setParamScheme(1));
        ASSERT_EQ(0, m_objController.setParameters("(8000,1)(8001,19)(8003,24)(34,90)", true));
        ASSERT_EQ(0, m_objController.flush());
    }
};

// On a read-only flash nothing can be deleted or written: the reset says
// so, and the saved schemes stay as they were.
TEST_F(FailedResetTest, ReadOnlyFlashKeepsTheSavedSchemes)
{
    const std::string strScheme1 = vt::readFile(vt::schemeFile(1));
    vt::FolderFault objFolder("/mnt/mtd/code/config_file", vt::FolderFault::ReadOnly);
    if (!objFolder.active())
        GTEST_SKIP() << objFolder.error();
    std::string strOut = vt::captureStdout([&] { EXPECT_FALSE(m_objController.resetParameters()); });
    std::vector<std::string> vecConds = vt::assertConds(strOut);
    ASSERT_FALSE(vecConds.empty());
    // The reset removes the version file before any scheme. When that fails it goes no further, so
    // version and schemes on flash still belong together.
    EXPECT_EQ("SNS_SUCCESS == removeVersion()", vecConds.front()) << "the version file stays";
    EXPECT_NE(std::string::npos, strOut.find("file_name(/mnt/mtd/code/config_file/snsversion.cfg)\n"));
    EXPECT_EQ(strScheme1, vt::readFile(vt::schemeFile(1)));
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));
    EXPECT_TRUE(m_objController.getSensorStatus());
    // The reset handed the schemes back to the clock: held still before the
    // arrays are read past the lock.
    manual();
    EXPECT_EQ(90u, cached(1, KEY_BRIGHTNESS));
}

// On a full flash the saved schemes go but the fresh ones cannot be
// written: the reset says so, and having removed the version file first it
// leaves a flash that the next start rebuilds from the factory values.
TEST_F(FailedResetTest, FullFlashLeavesASetTheNextStartRebuilds)
{
    // Room is given back later through this same object, so it has to outlive the failed reset.
    vt::FolderFault objFolder("/mnt/mtd/code/config_file", vt::FolderFault::Full);
    if (!objFolder.active())
        GTEST_SKIP() << objFolder.error();
    std::string strOut = vt::captureStdout([&] { EXPECT_FALSE(m_objController.resetParameters()); });
    std::vector<std::string> vecConds = vt::assertConds(strOut);
    // One failed write for each of the two schemes, followed by a failed write of the version. A
    // reset that stopped at the first failure would report a single one.
    EXPECT_EQ(2u, std::count(vecConds.begin(), vecConds.end(), "nSize == sizeof(KeyVal)*p_nKeyValSum"))
        << "both scheme files";
    EXPECT_EQ(1u, std::count(vecConds.begin(), vecConds.end(), "SNS_SUCCESS == setVersion(m_nVersion)"));
    EXPECT_FALSE(vt::fileExists(vt::kVersionFile));

    objFolder.makeRoom();
    // Without a version file the start treats the saved set as unusable and writes both schemes
    // and the version anew, with the factory window 8 to 18 and brightness 50.
    stop();
    start();
    EXPECT_EQ(vt::tinyScheme(1, 8, 0, 18, 0), vt::readScheme(vt::schemeFile(0)));
    EXPECT_EQ(vt::tinyScheme(0, 8, 0, 18, 0), vt::readScheme(vt::schemeFile(1)));
    EXPECT_EQ(std::string("\x08\x00\x00\x00", 4), vt::readFile(vt::kVersionFile));
    manual();
    EXPECT_EQ(50u, cached(1, KEY_BRIGHTNESS));
}

// Every run of the shell's rm is written down, with the names the shell
// made of its patterns, before it runs; warnings go to the error log.
class RemovalTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(vt::makeDirs("/tmp/logged-rm"));
        // The script calls the real program by its full path; a plain rm would find this script
        // again through PATH and never end.
        ASSERT_TRUE(vt::writeFile("/tmp/logged-rm/rm", "#!/bin/sh\necho \"rm $*\" >> /tmp/logged-rm/log\n"
                                                       "exec /bin/rm \"$@\"\n"));
        ASSERT_EQ(0, chmod("/tmp/logged-rm/rm", 0755));
        // PATH may be unset, and building a string from a null pointer is undefined, hence the
        // fallback. The original is kept for TearDown.
        const char* szPath = getenv("PATH");
        m_strPath = szPath ? szPath : "/usr/bin:/bin";
        setenv("PATH", ("/tmp/logged-rm:" + m_strPath).c_str(), 1);
        ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "4\n0\n"));
    }
    // The controller is torn down while the logging rm is still in front, then PATH is put back,
    // since the environment is shared with later tests in the process.
    void TearDown() override
    {
        ControllerTest::TearDown();
        setenv("PATH", m_strPath.c_str(), 1);
    }

    // The removals and the version warnings since the last look.
    std::pair<int, int> removalsAndWarnings()
    {
        // Both logs are read before either is deleted, and deleting them makes each call count
        // from zero. The pair is removals first, warnings second.
        std::string strRuns = vt::readFile("/tmp/logged-rm/log");
        std::string strLog = vt::readFile(kErrorLog);
        unlink("/tmp/logged-rm/log");
        unlink(kErrorLog);
        return {count(strRuns, "rm -rf "), count(strLog, "check the sensor version,   local(")};
    }

    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa", at 0 and at 1.
    static int count(const std::string& p_strText, const std::string& p_strPart)
    {
        int n = 0;
        for (size_t at = p_strText.find(p_strPart); at != std::string::npos;
             at = p_strText.find(p_strPart, at + 1))
            ++n;
        return n;
    }

    static constexpr const char* kErrorLog = "/mnt/mtd/log/SensorError.log";
    std::string m_strPath;
};

// A start that finds no version file warns and removes the saved schemes;
// a factory reset removes them itself, once, and its restart has nothing
// to warn of.
TEST_F(RemovalTest, AResetRemovesTheSavedSchemesOnceAndWarnsOfNoVersion)
{
    start();
    EXPECT_EQ((std::pair<int, int>(1, 1)), removalsAndWarnings()) << "a first start";
    vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetParameters()); });
    EXPECT_EQ((std::pair<int, int>(1, 0)), removalsAndWarnings()) << "a reset";
    stop();
    // Deleted between stop and start, so that it is the start, and not a running controller, that
    // meets the missing version.
    ASSERT_EQ(0, unlink(vt::kVersionFile));
    start();
    EXPECT_EQ((std::pair<int, int>(1, 1)), removalsAndWarnings()) << "a start without the version file";
    stop();
    start();
    EXPECT_EQ((std::pair<int, int>(0, 0)), removalsAndWarnings()) << "a start with it";
}

TEST_F(ResetTest, AtAHighDebugLevelTheResetRereadsTheModuleConfigurationFile)
{
    ASSERT_TRUE(vt::writeFile("/hd1/moduleConfig/moduleConfig.xml",
                              "<moduleConfig><hardware model=\"VTC-T\" code=\"HW1\"><module id=\"21\">"
                              "<detail>max_scheme=3)</detail></module></hardware></moduleConfig>"));
    // Debug level 6 is what makes the reset read the module file again. Module id 21 becomes the
    // sensor type and max_scheme the number of schemes, so a third scheme file, index 2, appears.
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetParameters()); });
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "1\n0\n"));
    EXPECT_EQ(21, m_objController.getSensorType());
    EXPECT_TRUE(vt::fileExists(vt::schemeFile(2)));
    EXPECT_EQ(3u, g_stSysConf.nSchemeSum);

    // A file without this hardware: the kept configuration.
    ASSERT_TRUE(vt::writeFile("/hd1/moduleConfig/moduleConfig.xml", "<moduleConfig/>"));
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    // The empty configuration is reported, yet the reset succeeds and keeps type 21 and three
    // schemes from the previous read, so this half depends on the reset above.
    std::string strOut = vt::captureStdout([&] { EXPECT_TRUE(m_objController.resetParameters()); });
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "1\n0\n"));
    EXPECT_EQ(std::vector<std::string>{"!lstConfigure.empty()"}, vt::assertConds(strOut));
    EXPECT_EQ(21, m_objController.getSensorType());
    EXPECT_EQ(3u, g_stSysConf.nSchemeSum);
}

}  // namespace
