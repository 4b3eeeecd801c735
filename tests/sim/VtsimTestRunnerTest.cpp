// vtsim test, the runner for CI: its exit status and lines, its JUnit
// report read back by a JUnit parser (python3's xml.etree), parallel runs
// that share nothing, a state template, traces beside the scripts, and
// the example tests with a style changed under them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// Drives the vtsim test program as a child process over scripts written to a suite folder, then
// checks its exit status, output lines, JUnit report and the files it leaves. A test writes its
// scripts with writeScript, starts the program through runner and looks for lines with hasLine,
// whose patterns put {*} where the text varies, such as a time taken. Scripts share one folder, so
// passing kSuite runs whatever the test has written there so far. Exit status 0 means that all
// scripts passed, 1 that some did not, and 2 that there was nothing to run.
const std::string kSuite = "/tmp/runner/suite";

simtest::Run runner(std::vector<std::string> p_vecArgs)
{
    std::vector<std::string> vecArgv;
    std::string strEmulator = VT_EMULATOR;
    // With no emulator the program path must come first, since an empty word would otherwise be
    // taken as the program to start.
    if (!strEmulator.empty())
        vecArgv.push_back(strEmulator);
    vecArgv.push_back(VTSIM_TEST_PATH);
    vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
    return simtest::runProgram(vecArgv, "", {"TZ=UTC0"});
}

// The ASSERT macros need a void function, and a failure leaves only this helper: the calling test
// goes on, marked as failed. Writing a name again replaces that script, which the trace comparison
// below relies on.
void writeScript(const std::string& p_strName, const std::string& p_strText)
{
    ASSERT_TRUE(vt::makeDirs(kSuite));
    ASSERT_TRUE(vt::writeFile(kSuite + "/" + p_strName, p_strText));
}

// True when at least one line matches. Neither the order nor the number of matching lines is
// checked, which suits parallel runs that may end in any order.
bool hasLine(const std::vector<std::string>& p_vecLines, const std::string& p_strPattern)
{
    return std::any_of(p_vecLines.begin(), p_vecLines.end(), [&](const std::string& p_strLine) {
        return simtest::lineMatches(p_strPattern, p_strLine);
    });
}

// The report as a JUnit consumer reads it: the suite's counts, then each
// test case's class, name and the message of its failure or error.
const char* const kReadJunit =
    "import sys, xml.etree.ElementTree as ET\n"
    "suite = ET.parse(sys.argv[1]).getroot().find('testsuite')\n"
    "print('tests=%s failures=%s errors=%s' % (suite.get('tests'), suite.get('failures'), "
    "suite.get('errors')))\n"
    "for case in suite.findall('testcase'):\n"
    "    bad = case.find('failure') if case.find('failure') is not None else case.find('error')\n"
    "    print('%s %s %s' % (case.get('classname'), case.get('name'),\n"
    "          'ok' if bad is None else bad.tag + ': ' + bad.get('message')))\n";

class VtsimTestRunner : public testing::Test {
protected:
    // The tests count the scripts in the suite folder and the entries of /tmp exactly, so each
    // must begin without the files of another.
    void SetUp() override { vt::clearDevice(); }
};

TEST_F(VtsimTestRunner, ReportsEachScriptAndWritesJUnit)
{
    writeScript("pass.vt", "expect KEY_BRIGHTNESS 50\n");
    // The wrong expectation stands on the script's second line, which is where the :2: in the
    // messages below comes from.
    writeScript("fail.vt", "set KEY_BRIGHTNESS 50\nexpect KEY_BRIGHTNESS 51\n");
    // Serving the page lasts until Ctrl-C: the run is ended.
    writeScript("hang.vt", "serve\n");
    // Only hang.vt should reach the limit. It must stay long enough for the other two scripts to
    // finish, and the 10 returns in the BROKEN line and in the report.
    simtest::Run stRun = runner({"--timeout", "10", "--junit", "/tmp/runner/report.xml", kSuite});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    std::vector<std::string> vecOut = stRun.outLines();
    EXPECT_TRUE(hasLine(vecOut, "passed  {*} s  /tmp/runner/suite/pass.vt")) << stRun.strOut;
    EXPECT_TRUE(hasLine(vecOut,
                        "FAILED  {*} s  /tmp/runner/suite/fail.vt: /tmp/runner/suite/fail.vt:2: expected "
                        "KEY_BRIGHTNESS (34) = 51 in scheme 0, got 50"))
        << stRun.strOut;
    EXPECT_TRUE(hasLine(vecOut, "BROKEN  {*} s  /tmp/runner/suite/hang.vt: no end within 10 s: ended"))
        << stRun.strOut;
    // back() on an empty vector is undefined, so a run that printed nothing has to stop the test
    // here.
    ASSERT_FALSE(vecOut.empty());
    // No --jobs is given, so the "3 at a time" is the runner's own choice for three scripts.
    EXPECT_TRUE(simtest::lineMatches("vtsim test: 1 passed, 1 failed, 1 broken of 3 scripts in {*} s, 3 at a "
                                     "time, each on a fresh test device",
                                     vecOut.back()))
        << vecOut.back();

    ASSERT_TRUE(vt::writeFile("/tmp/runner/read-junit.py", kReadJunit));
    simtest::Run stJunit =
        simtest::runProgram({"python3", "/tmp/runner/read-junit.py", "/tmp/runner/report.xml"});
    ASSERT_EQ(0, stJunit.nStatus) << stJunit.strErr;
    // The whole list is compared, so the order counts too: fail, hang, pass, by name. A failed
    // expectation is a JUnit failure, while a script that was ended is an error, and the class
    // name is the script's folder.
    EXPECT_EQ((std::vector<std::string>{
                  "tests=3 failures=1 errors=1",
                  "/tmp/runner/suite fail.vt failure: /tmp/runner/suite/fail.vt:2: expected KEY_BRIGHTNESS "
                  "(34) = 51 "
                  "in scheme 0, got 50",
                  "/tmp/runner/suite hang.vt error: no end within 10 s: ended",
                  "/tmp/runner/suite pass.vt ok",
              }),
              stJunit.outLines());

    // A script can be named by itself. The failing and hanging scripts still lie in the same
    // folder, so status 0 shows that they were not run.
    simtest::Run stPassing = runner({"/tmp/runner/suite/pass.vt"});
    EXPECT_EQ(0, stPassing.nStatus) << stPassing.strOut;
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/empty"));
    simtest::Run stNone = runner({"/tmp/runner/empty"});
    EXPECT_EQ(2, stNone.nStatus);
    // Only the first line of standard error is compared. Without a newline, find gives npos and
    // substr takes the whole text.
    EXPECT_EQ("vtsim test: no *.vt script in /tmp/runner/empty (vtsim test --help shows the options)",
              stNone.strErr.substr(0, stNone.strErr.find('\n')));
}

TEST_F(VtsimTestRunner, ParallelRunsShareNothing)
{
    // Each device starts with the factory values and ends with its own,
    // while the others save theirs at the same time.
    constexpr int kScripts = 8;
    // For i = 3 this writes run3.vt, which names run3.trace and saves 63. Its first line expects
    // the factory value 50 in the file, so a device shared with a run that had already flushed
    // would fail there. The last lines expect 63 both in the file and in the ISP.
    for (int i = 0; i < kScripts; ++i) {
        std::string strValue = std::to_string(60 + i);
        writeScript("run" + std::to_string(i) + ".vt", "# trace: run" + std::to_string(i) +
                                                           ".trace\n"
                                                           "expect-saved 0 KEY_BRIGHTNESS 50\n"
                                                           "set KEY_BRIGHTNESS " +
                                                           strValue +
                                                           "\nflush\nsleep 50\n"
                                                           "expect-saved 0 KEY_BRIGHTNESS " +
                                                           strValue + "\nexpect-isp KEY_BRIGHTNESS " +
                                                           strValue + "\n");
    }
    // As many jobs as scripts lets all eight overlap. --update-trace writes the trace that each
    // script names, as none exists yet.
    simtest::Run stFirst = runner({"--jobs", std::to_string(kScripts), "--update-trace", kSuite});
    ASSERT_EQ(0, stFirst.nStatus) << stFirst.strOut << stFirst.strErr;
    // The eights in this pattern are plain text and must change together with kScripts.
    EXPECT_TRUE(
        hasLine(stFirst.outLines(), "vtsim test: 8 passed, 0 failed of 8 scripts in {*}, 8 at a time, {*}"))
        << stFirst.strOut;
    EXPECT_TRUE(
        hasLine(stFirst.outLines(),
                "passed  {*}  /tmp/runner/suite/run3.vt (trace /tmp/runner/suite/run3.trace written)"))
        << stFirst.strOut;
    // The same runs again give the same traces, each its own.
    simtest::Run stSecond = runner({"--jobs", std::to_string(kScripts), kSuite});
    // Without --update-trace the runner compares each run with the trace written before, so status
    // 0 means that all eight were repeated exactly.
    EXPECT_EQ(0, stSecond.nStatus) << stSecond.strOut;
    // run1 sets 61 and run2 sets 62, so equal traces would mean that one run's trace had landed in
    // the other's file.
    EXPECT_NE(vt::readFile(kSuite + "/run1.trace"), vt::readFile(kSuite + "/run2.trace"));
    // Nothing of the runs is left behind (a checkout below /tmp is bound in).
    std::vector<std::string> vecLeft;
    for (const auto& objEntry : std::filesystem::directory_iterator("/tmp"))
        if (!vt::holdsKeptTree(objEntry.path().string()))
            vecLeft.push_back(objEntry.path().string());
    EXPECT_EQ(std::vector<std::string>{"/tmp/runner"}, vecLeft);
}

TEST_F(VtsimTestRunner, DevicesStartAsTheStateTemplateAndLeaveItAsItWas)
{
    // The seed run saves 77 on this test's own device, and the copy of its /mnt and /hd1 becomes
    // the template.
    simtest::Run stSeed = simtest::runVtsim({"-q", "-c", "set KEY_BRIGHTNESS 77; flush"});
    ASSERT_EQ(0, stSeed.nStatus) << stSeed.strErr;
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/template"));
    ASSERT_EQ(0, simtest::runProgram({"cp", "-a", "/mnt", "/hd1", "/tmp/runner/template/"}).nStatus);
    auto vecBefore = simtest::snapshot("/tmp/runner/template");
    // Finding 77 instead of the factory 50 shows that the device came from the template. Saving 78
    // would then change the template if the script worked on it directly and not on a copy.
    writeScript("template.vt", "expect-saved 0 KEY_BRIGHTNESS 77\nset KEY_BRIGHTNESS 78\nflush\n");
    simtest::Run stRun = runner({"--state-template", "/tmp/runner/template", kSuite});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(vecBefore, simtest::snapshot("/tmp/runner/template"));
}

TEST_F(VtsimTestRunner, ComparesTheTraceAScriptNames)
{
    writeScript("traced.vt", "# trace: traced.trace\nset KEY_BRIGHTNESS 60\n");
    simtest::Run stMissing = runner({kSuite});
    EXPECT_EQ(1, stMissing.nStatus);
    EXPECT_TRUE(hasLine(stMissing.outLines(),
                        "FAILED  {*}  /tmp/runner/suite/traced.vt: vtsim: no trace "
                        "/tmp/runner/suite/traced.trace to compare with (--update-trace writes it)"))
        << stMissing.strOut;
    // The first run writes the trace and the second compares with it, so the pair shows that a
    // written trace is accepted when the script is unchanged.
    ASSERT_EQ(0, runner({"--update-trace", kSuite}).nStatus);
    EXPECT_EQ(0, runner({kSuite}).nStatus);

    // The same script name with 61 in place of 60 leaves the old trace beside it, so the
    // difference has one line for each value.
    writeScript("traced.vt", "# trace: traced.trace\nset KEY_BRIGHTNESS 61\n");
    simtest::Run stDiffers = runner({kSuite});
    EXPECT_EQ(1, stDiffers.nStatus);
    std::vector<std::string> vecOut = stDiffers.outLines();
    EXPECT_TRUE(hasLine(vecOut, "FAILED  {*}  /tmp/runner/suite/traced.vt: vtsim: the trace differs from "
                                "/tmp/runner/suite/traced.trace (--update-trace rewrites it):"))
        << stDiffers.strOut;
    // The runner indents what the script's run printed with "    | ". After that, - marks a line
    // of the expected trace and + a line of this run.
    EXPECT_TRUE(hasLine(vecOut, "    | -isp SET 34 KEY_BRIGHTNESS: sent 60, result 0")) << stDiffers.strOut;
    EXPECT_TRUE(hasLine(vecOut, "    | +isp SET 34 KEY_BRIGHTNESS: sent 61, result 0")) << stDiffers.strOut;
}

TEST_F(VtsimTestRunner, AChangedStyleShowsInTheExampleTraceAndNothingElse)
{
    // The factory value of KEY_SHARPNESS (2321) goes from 50 to 60.
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/factory"));
    for (const char* pszFile : {"Style.xml", "Style_dome.xml", "StyleDiversity.xml",
                                "StyleDiversity_dome.xml", "moduleConfig.xml", "machineinfo.ini"})
        ASSERT_TRUE(vt::copyFile(vt::sourcePath(std::string("data/device/") + pszFile),
                                 std::string("/tmp/runner/factory/") + pszFile));
    std::string strStyle = vt::readFile("/tmp/runner/factory/Style.xml");
    const std::string strOld = "<Param id=\"2321\" value=\"50\"";
    size_t nAt = strStyle.find(strOld);
    // The text has to be found before it is replaced, because replace throws when given npos as
    // its position.
    ASSERT_NE(std::string::npos, nAt);
    strStyle.replace(nAt, strOld.size(), "<Param id=\"2321\" value=\"60\"");
    ASSERT_TRUE(vt::writeFile("/tmp/runner/factory/Style.xml", strStyle));

    simtest::Run stRun =
        runner({"--factory", "/tmp/runner/factory", vt::sourcePath("sim/examples/style-change.vt")});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut;
    std::vector<std::string> vecChanged;
    // Keeps the changed lines of the difference and drops its --- and +++ headers. The prefix "
    // | -" is 7 characters long, so substr(7) removes the sign as well and leaves "isp SET 2321
    // ...".
    for (const std::string& strLine : stRun.outLines())
        if ((strLine.rfind("    | -", 0) == 0 || strLine.rfind("    | +", 0) == 0) &&
            strLine.rfind("    | ---", 0) != 0 && strLine.rfind("    | +++", 0) != 0)
            vecChanged.push_back(strLine.substr(7));
    // The signs are gone, so the order tells old from new: 50 from the stored trace, then 60 from
    // the changed style. The min keeps the range inside the vector when fewer than two lines were
    // found.
    EXPECT_EQ((std::vector<std::string>{
                  "isp SET 2321 KEY_SHARPNESS: sent 50, result 0",
                  "isp SET 2321 KEY_SHARPNESS: sent 60, result 0",
              }),
              std::vector<std::string>(vecChanged.begin(),
                                       vecChanged.begin() + std::min<size_t>(2, vecChanged.size())))
        << stRun.strOut;
    // Lines about files may differ as well, since a trace records the sha256 of each written file
    // and that changes with the stored value.
    for (const std::string& strLine : vecChanged)
        EXPECT_TRUE(strLine.find("KEY_SHARPNESS") != std::string::npos || strLine.rfind("file ", 0) == 0)
            << strLine;
}

}  // namespace
