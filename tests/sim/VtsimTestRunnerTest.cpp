// vtsim test, the runner for CI: its exit status and lines, its JUnit
// report read back by a strict XML parser (xmllint) and a JUnit reader
// (python3's xml.etree), parallel runs that share nothing, a state
// template, traces below the scripts' folders, the scripts' headers, the
// factory files checked first, the choice of scripts and the command that
// reruns one, an interrupted run, and the example tests with a style
// changed under them.

#include <gtest/gtest.h>

#include <glob.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// These tests write small scripts below this folder, run the vtsim test program over them as a
// child process and judge it by exit status, printed lines and JUnit report. writeScript lays down
// the scripts, runner starts the program and waits, verdicts boils its output down to sorted
// lines, and junitLines reads the report back. The tests share nothing but the file system, and
// their exact lists hold only when no earlier script is left here, so the device is cleared before
// each test. Most expectations rest on KEY_BRIGHTNESS starting at 50.
const std::string kSuite = "/tmp/runner/suite";

std::vector<std::string> runnerArgv(const std::vector<std::string>& p_vecArgs)
{
    std::vector<std::string> vecArgv;
    std::string strEmulator = VT_EMULATOR;
    // The first entry is the program that gets started, so an empty emulator setting must add no
    // entry at all; otherwise the empty string would stand where the program's name belongs.
    if (!strEmulator.empty())
        vecArgv.push_back(strEmulator);
    vecArgv.push_back(VTSIM_TEST_PATH);
    vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
    return vecArgv;
}

// Runs the program to its end and hands back its status and output. TZ=UTC0 is UTC without
// daylight saving, so nothing the child derives from local time depends on the zone of the
// machine. AnInterruptedRunEndsItsSandboxes passes the same setting but starts the program in the
// background.
simtest::Run runner(const std::vector<std::string>& p_vecArgs)
{
    return simtest::runProgram(runnerArgv(p_vecArgs), "", {"TZ=UTC0"});
}

// Puts a script below kSuite, replacing one of the same name. The name may hold folders: for
// "rtc/chip.vt" the path is cut at its last slash and /tmp/runner/suite/rtc is made first. A
// failed ASSERT here marks the test as failed but returns from this helper alone, so the calling
// test goes on.
void writeScript(const std::string& p_strName, const std::string& p_strText)
{
    std::string strPath = kSuite + "/" + p_strName;
    ASSERT_TRUE(vt::makeDirs(strPath.substr(0, strPath.rfind('/'))));
    ASSERT_TRUE(vt::writeFile(strPath, p_strText));
}

// True when at least one line fits the pattern, in which {*} stands for text that varies, such as
// a time. No lines at all give false.
bool hasLine(const std::vector<std::string>& p_vecLines, const std::string& p_strPattern)
{
    return std::any_of(p_vecLines.begin(), p_vecLines.end(), [&](const std::string& p_strLine) {
        return simtest::lineMatches(p_strPattern, p_strLine);
    });
}

// The lines that begin with a verdict, their time left out, in order:
// "FAILED /tmp/runner/suite/x.vt: why".
std::vector<std::string> verdicts(const simtest::Run& p_stRun)
{
    std::vector<std::string> vecVerdicts;
    for (const std::string& strLine : p_stRun.outLines()) {
        // A line without a blank is taken whole, since find then gives npos. The summary line
        // begins with "vtsim" and the indented detail lines give an empty word, so both drop out
        // below.
        std::string strWord = strLine.substr(0, strLine.find(' '));
        if (strWord != "passed" && strWord != "FAILED" && strWord != "BROKEN" && strWord != "skipped" &&
            strWord != "xfail" && strWord != "XPASS")
            continue;
        // In "passed  0.21 s  /tmp/x.vt" the time starts at 8, the two blanks after it at 14, and
        // the text kept begins at 16. The single blank inside "0.21 s" does not end the search. A
        // skipped script never ran and has no time, so its text starts right here.
        size_t nRest = strLine.find_first_not_of(' ', strWord.size());
        // Past the time, when there is one ("0.21 s  ").
        if (strWord != "skipped")
            nRest = strLine.find("  ", nRest) + 2;
        vecVerdicts.push_back(strWord + " " + strLine.substr(nRest));
    }
    // Scripts run side by side and may finish in any order, so the lines are sorted to be
    // comparable. The sort goes by bytes, capitals first: BROKEN, FAILED, XPASS, passed, skipped,
    // xfail. Expected lists must be written in that order.
    std::sort(vecVerdicts.begin(), vecVerdicts.end());
    return vecVerdicts;
}

// The report as a JUnit consumer reads it: the counts, each suite's name,
// then each test case's class, name and the message of its failure, error
// or skip.
const char* const kReadJunit =
    "import sys, xml.etree.ElementTree as ET\n"
    "root = ET.parse(sys.argv[1]).getroot()\n"
    "print('tests=%s failures=%s errors=%s skipped=%s' % (root.get('tests'), root.get('failures'), "
    "root.get('errors'), root.get('skipped')))\n"
    "for suite in root.findall('testsuite'):\n"
    "    print('suite ' + suite.get('name'))\n"
    "    for case in suite.findall('testcase'):\n"
    "        bad = [e for e in case if e.tag in ('failure', 'error', 'skipped')]\n"
    "        print('%s %s %s' % (case.get('classname'), case.get('name'),\n"
    "              'ok' if not bad else bad[0].tag + ': ' + bad[0].get('message')))\n";

// Checks the report with xmllint, then has python3 print it in the short form of kReadJunit. The
// checks are EXPECT because googletest's ASSERT needs a function that returns void. The lines are
// not sorted, unlike those of verdicts, so expected lists also pin the order of the cases in the
// report: by script path, whichever finished first.
std::vector<std::string> junitLines(const std::string& p_strReport)
{
    EXPECT_TRUE(vt::writeFile("/tmp/runner/read-junit.py", kReadJunit));
    // A strict parser first: the report is well-formed UTF-8 XML.
    simtest::Run stLint = simtest::runProgram({"xmllint", "--noout", p_strReport});
    EXPECT_EQ(0, stLint.nStatus) << stLint.strErr;
    simtest::Run stJunit = simtest::runProgram({"python3", "/tmp/runner/read-junit.py", p_strReport});
    EXPECT_EQ(0, stJunit.nStatus) << stJunit.strErr;
    return stJunit.outLines();
}

// Clears the device before each test that uses it. VtsimTestRunnerHeader does not derive from this
// fixture and has to clear the device in its own test body.
class VtsimTestRunner : public testing::Test {
protected:
    void SetUp() override { vt::clearDevice(); }
};

// One run with a script for each main outcome: one passes, two fail and one never ends by itself.
// The same four results are then checked on the console, in the summary and in the report, which
// must agree.
TEST_F(VtsimTestRunner, ReportsEachScriptAndWritesJUnit)
{
    writeScript("pass.vt", "expect KEY_BRIGHTNESS 50\n");
    writeScript("fail.vt", "set KEY_BRIGHTNESS 50\nexpect KEY_BRIGHTNESS 51\n");
    // Bytes that are no UTF-8, in what a script prints and in an error.
    writeScript("bytes.vt", "echo caf\xe9 \x1b[1m\xff\xfe\nexpect KEY_BRIGHTNESS 5\xff\n");
    // Serving the page lasts until Ctrl-C: the run is ended.
    writeScript("hang.vt", "serve\n");
    // The limit holds for all four scripts but is reached by hang.vt, so it sets how long this
    // test takes at least. It must stay well above what the other three need, or they would turn
    // from passed or failed into broken.
    simtest::Run stRun = runner({"--timeout", "10", "--junit", "/tmp/runner/report.xml", kSuite});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    // The byte 0xff is expected raw here and as the four characters \xff in the report below,
    // because a raw one would not be valid UTF-8 there. In the literal the hex escape ends at the
    // quote mark, which is no hex digit.
    EXPECT_EQ((std::vector<std::string>{
                  "BROKEN /tmp/runner/suite/hang.vt: no end within 10 s: ended",
                  // The console passes on what vtsim printed, the report shows it as text.
                  "FAILED /tmp/runner/suite/bytes.vt:2: expect: value '5\xff' is not a decimal number (the "
                  "camera's texts are decimal)",
                  // The path once, where the message names the line.
                  "FAILED /tmp/runner/suite/fail.vt:2: expected KEY_BRIGHTNESS (34) = 51 in scheme 0, got 50",
                  "passed /tmp/runner/suite/pass.vt",
              }),
              verdicts(stRun));
    std::vector<std::string> vecOut = stRun.outLines();
    // What a failed script last printed, and the one command that reruns it.
    EXPECT_TRUE(hasLine(vecOut, "    > KEY_BRIGHTNESS (34) = 50, stored in scheme 0")) << stRun.strOut;
    // The command repeats --timeout, which can change the verdict, but not --junit, which cannot.
    EXPECT_TRUE(hasLine(vecOut, std::string("    rerun: ") + VTSIM_TEST_PATH +
                                    " --timeout 10 /tmp/runner/suite/fail.vt"))
        << stRun.strOut;
    // back() on an empty vector is undefined, so the test has to stop here when nothing was
    // printed.
    ASSERT_FALSE(vecOut.empty());
    EXPECT_TRUE(simtest::lineMatches("vtsim test: 1 passed, 2 failed, 1 broken of 4 scripts in {*} s, 4 at a "
                                     "time, each on a fresh test device",
                                     vecOut.back()))
        << vecOut.back();

    // A failed expectation counts as a failure and a script that was ended as an error: 2
    // failures, 1 error and 1 pass make the 4 tests.
    EXPECT_EQ(
        (std::vector<std::string>{
            "tests=4 failures=2 errors=1 skipped=0",
            "suite /tmp/runner/suite",
            "bytes.vt bytes.vt failure: /tmp/runner/suite/bytes.vt:2: expect: value '5\\xff' is not a "
            "decimal number (the camera's texts are decimal)",
            "fail.vt fail.vt failure: /tmp/runner/suite/fail.vt:2: expected KEY_BRIGHTNESS (34) = 51 in "
            "scheme 0, got 50",
            "hang.vt hang.vt error: no end within 10 s: ended",
            "pass.vt pass.vt ok",
        }),
        junitLines("/tmp/runner/report.xml"));
    // The bytes are shown, not dropped.
    EXPECT_NE(std::string::npos, vt::readFile("/tmp/runner/report.xml").find("caf\\xe9 \\x1b[1m\\xff\\xfe"));

    // Together with the run above this pins the three exit statuses: 0 when everything passed, 1
    // when a script failed or broke, 2 when there was nothing to run.
    simtest::Run stPassing = runner({"/tmp/runner/suite/pass.vt"});
    EXPECT_EQ(0, stPassing.nStatus) << stPassing.strOut;
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/empty"));
    simtest::Run stNone = runner({"/tmp/runner/empty"});
    EXPECT_EQ(2, stNone.nStatus);
    EXPECT_EQ("vtsim test: no *.vt script in /tmp/runner/empty (vtsim test --help shows the options)",
              stNone.strErr.substr(0, stNone.strErr.find('\n')));
}

TEST_F(VtsimTestRunner, ParallelRunsShareNothing)
{
    // Each device starts with the factory values and ends with its own,
    // while the others save theirs at the same time.
    constexpr int kScripts = 8;
    for (int i = 0; i < kScripts; ++i) {
        // Script i sets 60 + i, so run3 expects the factory's 50 in its saved file, sets and
        // flushes 63, then expects 63 both saved and in the ISP. If two devices shared storage, a
        // script could find a neighbour's value in place of its 50 or its own.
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
    // The first run has to write the traces, because a script whose named trace is missing fails.
    // The second run below has no such option and so compares all eight with what was written
    // here.
    simtest::Run stFirst = runner({"--jobs", std::to_string(kScripts), "--update-trace", kSuite});
    ASSERT_EQ(0, stFirst.nStatus) << stFirst.strOut << stFirst.strErr;
    EXPECT_TRUE(
        hasLine(stFirst.outLines(), "vtsim test: 8 passed, 0 failed of 8 scripts in {*}, 8 at a time, {*}"))
        << stFirst.strOut;
    EXPECT_TRUE(
        hasLine(stFirst.outLines(),
                "passed  {*}  /tmp/runner/suite/run3.vt (trace /tmp/runner/suite/run3.trace written)"))
        << stFirst.strOut;
    // The same runs again give the same traces, each its own.
    simtest::Run stSecond = runner({"--jobs", std::to_string(kScripts), kSuite});
    EXPECT_EQ(0, stSecond.nStatus) << stSecond.strOut;
    // run1 sends 61 and run2 sends 62, so equal files would mean that the traces were mixed up or
    // say nothing about the device.
    EXPECT_NE(vt::readFile(kSuite + "/run1.trace"), vt::readFile(kSuite + "/run2.trace"));
    // Nothing of the runs is left behind (a checkout below /tmp is bound in).
    std::vector<std::string> vecLeft;
    // The order of a directory_iterator is unspecified. That does not matter here, as the one
    // entry allowed to remain is the folder the tests made themselves.
    for (const auto& objEntry : std::filesystem::directory_iterator("/tmp"))
        if (!vt::holdsKeptTree(objEntry.path().string()))
            vecLeft.push_back(objEntry.path().string());
    EXPECT_EQ(std::vector<std::string>{"/tmp/runner"}, vecLeft);
}

TEST_F(VtsimTestRunner, DevicesStartAsTheStateTemplateAndLeaveItAsItWas)
{
    // The template is made from the test's own device: 77 is saved there, then its folders are
    // copied with their attributes. 77 differs from the factory's 50, so the script's first line
    // can pass only on a device that started from the template.
    simtest::Run stSeed = simtest::runVtsim({"-q", "-c", "set KEY_BRIGHTNESS 77; flush"});
    ASSERT_EQ(0, stSeed.nStatus) << stSeed.strErr;
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/template"));
    ASSERT_EQ(0, simtest::runProgram({"cp", "-a", "/mnt", "/hd1", "/tmp/runner/template/"}).nStatus);
    // Taken before the run and compared after it. The script saves 78 on its device, so a runner
    // that worked in the template itself, not in a copy, would show up as a difference.
    auto vecBefore = simtest::snapshot("/tmp/runner/template");
    writeScript("template.vt", "expect-saved 0 KEY_BRIGHTNESS 77\nset KEY_BRIGHTNESS 78\nflush\n");
    simtest::Run stRun = runner({"--state-template", "/tmp/runner/template", kSuite});
    EXPECT_EQ(0, stRun.nStatus) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(vecBefore, simtest::snapshot("/tmp/runner/template"));
}

// Takes a named trace through its states in order: missing, which fails; written by
// --update-trace; equal, which passes; and different after the script is changed. Each step relies
// on the trace file the step before left behind.
TEST_F(VtsimTestRunner, ComparesTheTraceAScriptNames)
{
    writeScript("traced.vt", "# trace: traced.trace\nset KEY_BRIGHTNESS 60\n");
    simtest::Run stMissing = runner({kSuite});
    EXPECT_EQ(1, stMissing.nStatus);
    EXPECT_EQ(
        std::vector<std::string>{
            "FAILED /tmp/runner/suite/traced.vt: no trace /tmp/runner/suite/traced.trace "
            "to compare with (--update-trace writes it)"},
        verdicts(stMissing))
        << stMissing.strOut;
    ASSERT_EQ(0, runner({"--update-trace", kSuite}).nStatus);
    EXPECT_EQ(0, runner({kSuite}).nStatus);

    // Only the script changes, from 60 to 61, while the trace on disk still says 60. The
    // difference therefore shows 60 as the removed line and 61 as the added one.
    writeScript("traced.vt", "# trace: traced.trace\nset KEY_BRIGHTNESS 61\n");
    simtest::Run stDiffers = runner({kSuite});
    EXPECT_EQ(1, stDiffers.nStatus);
    std::vector<std::string> vecOut = stDiffers.outLines();
    EXPECT_TRUE(hasLine(vecOut, "FAILED  {*}  /tmp/runner/suite/traced.vt: the trace differs from "
                                "/tmp/runner/suite/traced.trace (--update-trace rewrites it):"))
        << stDiffers.strOut;
    EXPECT_TRUE(hasLine(vecOut, "    | -isp SET 34 KEY_BRIGHTNESS: sent 60, result 0")) << stDiffers.strOut;
    EXPECT_TRUE(hasLine(vecOut, "    | +isp SET 34 KEY_BRIGHTNESS: sent 61, result 0")) << stDiffers.strOut;

    // A trace in a folder below the script's is made there when updated.
    writeScript("deep.vt", "# trace: golden/deep/x.trace\nset KEY_BRIGHTNESS 62\n");
    // Names one script rather than the suite: traced.vt still differs from its trace at this point
    // and would be rewritten as well.
    simtest::Run stDeep = runner({"--update-trace", kSuite + "/deep.vt"});
    EXPECT_EQ(0, stDeep.nStatus) << stDeep.strOut;
    EXPECT_TRUE(vt::fileExists(kSuite + "/golden/deep/x.trace"));
    EXPECT_EQ(0, runner({kSuite + "/deep.vt"}).nStatus);
}

// A header that cannot be followed makes its script broken, naming its
// line, before anything runs; comments that only look alike are comments.
struct HeaderCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as googletest demands.
    const char* pszName;
    std::string strScript;
    std::string strProblem;  // after "x.vt:"; empty: the script is fine
};

const HeaderCase kHeaders[] = {
    {"NoBlankAfterTheHash", "#trace: x.trace\nstatus\n", "1: write the header as '# trace: ...'"},
    {"Capitals", "# Trace: x.trace\n",
     "1: unknown header '# Trace:' (did you mean '# trace: '? the headers are # trace:, # profile:, # "
     "factory:, "
     "# timeout:, # skip: and # xfail:)"},
    {"Misspelt", "# timout: 20\n",
     "1: unknown header '# timout:' (did you mean '# timeout: '? the headers are # trace:, # profile:, # "
     "factory:, # timeout:, # skip: and # xfail:)"},
    {"BlankBeforeTheColon", "# trace : x.trace\n", "1: write the header as '# trace: ...'"},
    {"NameLeftEmpty", "# trace:\n", "1: '# trace: ' names nothing"},
    {"Twice", "# trace: a.trace\n# a comment\n# trace: b.trace\n",
     "3: a second '# trace: ' line (the first is line 1)"},
    {"AfterTheFirstCommand", "status\n# trace: x.trace\n",
     "2: '# trace: ' stands after the first command: the headers come first"},
    {"TraceLeavesTheFolder", "# trace: ../x.trace\n",
     "1: the trace ../x.trace leaves the script's folder: name it below that folder"},
    {"TraceAtAnAbsolutePath", "# trace: /tmp/x.trace\n",
     "1: the trace /tmp/x.trace is an absolute path: name it below the script's folder"},
    {"TimeoutNotANumber", "# timeout: soon\n",
     "1: the timeout 'soon' is not a number of seconds of at least 1"},
    {"NoSuchProfile", "# profile: S9M\n",
     "1: the profile S9M is no file beside the script and no shipped profile (S2M.profile and S4M.profile)"},
    {"NoSuchFactoryFolder", "# factory: files\n",
     "1: the factory folder files is no folder beside the script"},
    {"SkippedAndExpectedToFail", "# skip: later\n# xfail: bug 12\n",
     "2: a script is skipped or expected to fail, not both"},
    {"ByteOrderMarkThenAMistype", "\xEF\xBB\xBF#trace: x.trace\n", "1: write the header as '# trace: ...'"},
    {"Comments",
     "# Note: brightness only\n# TODO: the dome\n# The trace: none yet\nstatus\n# Trace output follows\n",
     ""},
    {"AWordAfterTheCommandsLikeAHeader", "status\n# tarce: the ISP\n", ""},
};

class VtsimTestRunnerHeader : public testing::TestWithParam<HeaderCase> {};

// Uses --list, which reads the headers without running anything, so a case costs no sandbox. A
// good script is listed as its bare path with status 0; a broken one gets its problem appended
// after two blanks, and the status becomes 1.
TEST_P(VtsimTestRunnerHeader, IsFollowedOrNamesItsLine)
{
    vt::clearDevice();
    writeScript("x.vt", GetParam().strScript);
    simtest::Run stList = runner({"--list", kSuite});
    std::string strLine = "/tmp/runner/suite/x.vt";
    if (!GetParam().strProblem.empty())
        strLine += "  (broken: /tmp/runner/suite/x.vt:" + GetParam().strProblem + ")";
    EXPECT_EQ(std::vector<std::string>{strLine}, stList.outLines());
    EXPECT_EQ(GetParam().strProblem.empty() ? 0 : 1, stList.nStatus);
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimTestRunnerHeader, testing::ValuesIn(kHeaders),
                         [](const testing::TestParamInfo<HeaderCase>& p_stInfo) {
                             // Names each test after its case, as in
                             // IsFollowedOrNamesItsLine/Capitals, where googletest would otherwise
                             // use the index in the table.
                             return std::string(p_stInfo.param.pszName);
                         });

// One suite for both shipped sensors: each script names its own profile
// (by the shipped name), and skips and expected failures count as such.
TEST_F(VtsimTestRunner, EachScriptRunsWithWhatItsHeadersSay)
{
    // This script has no profile header, so it checks the runner's default sensor, and s4m.vt
    // replaces that for itself alone. Each expects a different WDR mode to be refused.
    writeScript("s2m.vt", "expect-isp KEY_MAX_GAIN 36\nexpect-error refused set KEY_WDR_MODE 3\n");
    writeScript("s4m.vt", "# profile: S4M.profile\n# timeout: 30\nexpect-error refused set KEY_WDR_MODE 2\n");
    // The expectation would fail if it ran, as the brightness is 50. The skipped verdict thus
    // shows that the header kept the script from running.
    writeScript("later.vt", "# skip: the dome's rules come with the new housing\nexpect KEY_BRIGHTNESS 99\n");
    writeScript("bug.vt", "# xfail: the ISP keeps 48 dB (issue 7)\nexpect-isp KEY_MAX_GAIN 48\n");
    writeScript("fixed.vt", "# xfail: the brightness was lost\nexpect KEY_BRIGHTNESS 50\n");
    // The limit of 2 s comes from the header alone, as the command line gives none. The folder
    // also shows how the report names a case: the class is the path below the suite, sub/slow.vt,
    // and the name just slow.vt.
    writeScript("sub/slow.vt", "# timeout: 2\nserve\n");
    simtest::Run stRun = runner({"--junit", "/tmp/runner/report.xml", kSuite});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    EXPECT_EQ(
        (std::vector<std::string>{
            "BROKEN /tmp/runner/suite/sub/slow.vt: no end within 2 s: ended",
            "XPASS /tmp/runner/suite/fixed.vt: passed, but is expected to fail: the brightness was lost",
            "passed /tmp/runner/suite/s2m.vt",
            "passed /tmp/runner/suite/s4m.vt",
            "skipped /tmp/runner/suite/later.vt: the dome's rules come with the new housing",
            "xfail /tmp/runner/suite/bug.vt: the ISP keeps 48 dB (issue 7) (failed as expected: "
            "/tmp/runner/suite/bug.vt:2: expected the ISP to hold 48 for KEY_MAX_GAIN (65), got 36 (36dB))",
        }),
        verdicts(stRun));
    EXPECT_TRUE(hasLine(stRun.outLines(),
                        "vtsim test: 2 passed, 0 failed, 1 broken, 1 skipped, 1 xfail, 1 xpass of "
                        "6 scripts in {*}"))
        << stRun.strOut;
    // An expected failure is reported as skipped, so it does not count against the run, while an
    // unexpected pass is a failure. That makes 2 passed, 1 failure (fixed.vt), 1 error (slow.vt)
    // and 2 skipped (later.vt and bug.vt), 6 in all.
    EXPECT_EQ(
        (std::vector<std::string>{
            "tests=6 failures=1 errors=1 skipped=2",
            "suite /tmp/runner/suite",
            "bug.vt bug.vt skipped: xfail: the ISP keeps 48 dB (issue 7) (failed as expected: "
            "/tmp/runner/suite/bug.vt:2: expected the ISP to hold 48 for KEY_MAX_GAIN (65), got 36 (36dB))",
            "fixed.vt fixed.vt failure: passed, but is expected to fail: the brightness was lost",
            "later.vt later.vt skipped: the dome's rules come with the new housing",
            "s2m.vt s2m.vt ok",
            "s4m.vt s4m.vt ok",
            "sub/slow.vt slow.vt error: no end within 2 s: ended",
        }),
        junitLines("/tmp/runner/report.xml"));
}

// Factory files that vtsim check refuses never reach a device: every
// script on them is broken with what the check found.
TEST_F(VtsimTestRunner, FactoryFilesTheCameraWouldRefuseBreakTheirScripts)
{
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/factory"));
    ASSERT_TRUE(simtest::copyShippedFactory("/tmp/runner/factory"));
    std::string strStyle = vt::readFile("/tmp/runner/factory/Style.xml");
    // 25 is the length of the old text up to the quote mark that closes the value, so the rest of
    // the element stays as it was. If the text is not in the file, find gives npos and replace
    // throws.
    strStyle.replace(strStyle.find("<Param id=\"34\" value=\"50\""), 25, "<Param id=\"34\" value=\"150\"");
    ASSERT_TRUE(vt::writeFile("/tmp/runner/factory/Style.xml", strStyle));
    writeScript("a.vt", "expect KEY_BRIGHTNESS 150\n");
    // The folder is taken from where the script lies: /tmp/runner/suite/../factory is
    // /tmp/runner/factory. Unlike a trace, it may lie outside the script's folder.
    writeScript("b.vt", "# factory: ../factory\nstatus\n");
    // The same bad files come in once through the option and once through the header, and must
    // give the same verdict. a.vt expects the very value 150 that was put in, so it has no failed
    // expectation of its own to hide behind.
    for (const std::vector<std::string>& vecArgs :
         {std::vector<std::string>{"--factory", "/tmp/runner/factory", kSuite + "/a.vt"},
          std::vector<std::string>{kSuite + "/b.vt"}}) {
        simtest::Run stRun = runner(vecArgs);
        EXPECT_EQ(1, stRun.nStatus) << stRun.strOut;
        std::vector<std::string> vecVerdicts = verdicts(stRun);
        ASSERT_EQ(1u, vecVerdicts.size()) << stRun.strOut;
        EXPECT_TRUE(simtest::lineMatches("BROKEN {*}.vt: vtsim check refuses the factory files: "
                                         "/tmp/runner/factory/Style.xml:19:24: error: factory value 150 of "
                                         "KEY_BRIGHTNESS (34) is outside its range 0..100",
                                         vecVerdicts[0]))
            << vecVerdicts[0];
    }
}

// Gives the scripts the runner would choose with these options, in the order it prints them.
// Listing must end with status 0, so this helper is not for suites with a broken header.
std::vector<std::string> listed(const std::vector<std::string>& p_vecArgs)
{
    std::vector<std::string> vecArgs = {"--list"};
    vecArgs.insert(vecArgs.end(), p_vecArgs.begin(), p_vecArgs.end());
    simtest::Run stRun = runner(vecArgs);
    EXPECT_EQ(0, stRun.nStatus) << stRun.strErr;
    return stRun.outLines();
}

// The habits of ctest and pytest: list, pick by name, share a suite among
// machines, run the last failures again, stop at the first, repeat.
TEST_F(VtsimTestRunner, PicksTheScriptsAsTheOptionsSay)
{
    // Kept in the order of the runner's listing, because the result of listed is compared as it
    // stands.
    const std::vector<std::string> vecNames = {"day.vt", "night.vt", "rtc/chip.vt", "rtc/no-chip.vt",
                                               "style.vt"};
    // night.vt and rtc/chip.vt expect 51 where the device holds 50 and so fail on purpose; the
    // steps on failed scripts below depend on exactly these two.
    for (const std::string& strName : vecNames)
        writeScript(strName, strName == "night.vt" || strName == "rtc/chip.vt"
                                 ? "expect KEY_BRIGHTNESS 51\n"
                                 : "expect KEY_BRIGHTNESS 50\n");
    std::vector<std::string> vecAll;
    for (const std::string& strName : vecNames)
        vecAll.push_back(kSuite + "/" + strName);
    EXPECT_EQ(vecAll, listed({kSuite}));
    // The pattern is in capitals and the folder is not, so case must not matter, and the match
    // covers the path below the suite, not just the file name.
    EXPECT_EQ((std::vector<std::string>{kSuite + "/rtc/chip.vt", kSuite + "/rtc/no-chip.vt"}),
              listed({"-k", "RTC/", kSuite}));
    // Several -k widen the choice: "d*y" finds day.vt, "sty" finds style.vt, and neither has to
    // match both.
    EXPECT_EQ((std::vector<std::string>{kSuite + "/day.vt", kSuite + "/style.vt"}),
              listed({"-k", "d*y", "-k", "sty", kSuite}));
    // Three shards hold every script once.
    std::vector<std::string> vecShards;
    for (const char* pszShard : {"1/3", "2/3", "3/3"}) {
        std::vector<std::string> vecShard = listed({"--shard", pszShard, kSuite});
        // Five scripts over three shards come to at most two each when shared evenly. With the
        // comparison of the sorted whole below, this rules out a script left out, one run twice
        // and one shard that takes nearly everything.
        EXPECT_LE(vecShard.size(), 2u) << pszShard;
        vecShards.insert(vecShards.end(), vecShard.begin(), vecShard.end());
    }
    std::sort(vecShards.begin(), vecShards.end());
    EXPECT_EQ(vecAll, vecShards);

    // The failures of a run are kept beside the tests, and --rerun-failed
    // runs them alone; a run that passes them takes them out.
    simtest::Run stFirst = runner({kSuite});
    EXPECT_EQ(1, stFirst.nStatus);
    EXPECT_EQ((std::vector<std::string>{kSuite + "/night.vt", kSuite + "/rtc/chip.vt"}),
              listed({"--rerun-failed", kSuite}));
    // Only one of the two failures is mended, so the next run must pick both, pass night.vt and
    // leave rtc/chip.vt as the one script still remembered.
    writeScript("night.vt", "expect KEY_BRIGHTNESS 50\n");
    simtest::Run stRerun = runner({"--rerun-failed", kSuite});
    EXPECT_EQ(1, stRerun.nStatus);
    EXPECT_EQ((std::vector<std::string>{"FAILED " + kSuite +
                                            "/rtc/chip.vt:1: expected KEY_BRIGHTNESS (34) = 51 "
                                            "in scheme 0, got 50",
                                        "passed " + kSuite + "/night.vt"}),
              verdicts(stRerun));
    EXPECT_EQ(std::vector<std::string>{kSuite + "/rtc/chip.vt"}, listed({"--rerun-failed", kSuite}));

    // -x starts nothing after the first failure.
    simtest::Run stFast = runner({"-x", "-j", "1", kSuite});
    EXPECT_EQ(1, stFast.nStatus);
    EXPECT_EQ(3u, verdicts(stFast).size()) << stFast.strOut;
    EXPECT_TRUE(hasLine(stFast.outLines(), "vtsim test: 2 passed, 1 failed, 2 not run of 5 scripts in {*}"))
        << stFast.strOut;

    simtest::Run stRepeat = runner({"--repeat", "3", kSuite + "/day.vt"});
    EXPECT_EQ(0, stRepeat.nStatus);
    EXPECT_EQ(
        (std::vector<std::string>{"passed " + kSuite + "/day.vt [1/3]", "passed " + kSuite + "/day.vt [2/3]",
                                  "passed " + kSuite + "/day.vt [3/3]"}),
        verdicts(stRepeat));
}

// The command a failing script prints runs it again with the same verdict:
// the launcher it was started with, and the options that decide one.
TEST_F(VtsimTestRunner, TheRerunCommandGivesTheSameVerdict)
{
    ASSERT_TRUE(vt::makeDirs("/tmp/runner"));
    // The blank in the file name is deliberate: the printed command is right only if it quotes
    // this path for the shell.
    ASSERT_TRUE(vt::copyFile(vt::sourcePath("data/device/S4M.profile"), "/tmp/runner/my sensor.profile"));
    writeScript("a.vt", "expect-isp KEY_MAX_GAIN 36\n");
    writeScript("b.vt", "expect-isp KEY_MAX_GAIN 42\n");
    const std::string strLauncher = vt::sourcePath("tools/vtsim");
    // Goes through the launcher and not runner(), because the printed command must begin with what
    // the user started, including its --build option.
    simtest::Run stRun = simtest::runProgram({strLauncher, "test", "--build", VT_BINARY_DIR, "--profile",
                                              "/tmp/runner/my sensor.profile", "--timeout", "60", kSuite});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut << stRun.strErr;
    std::string strRerun;
    // Cuts off the 11 characters of "    rerun: ". A later such line would replace an earlier one,
    // but with this profile the ISP holds 36, so b.vt alone fails and there is one.
    for (const std::string& strLine : stRun.outLines())
        if (strLine.rfind("    rerun: ", 0) == 0)
            strRerun = strLine.substr(11);
    EXPECT_EQ(strLauncher + " test --build " + VT_BINARY_DIR +
                  " --profile '/tmp/runner/my sensor.profile' --timeout 60 " + kSuite + "/b.vt",
              strRerun);
    // The line goes through bash as if it were pasted, so the quotes are taken apart by a real
    // shell.
    simtest::Run stAgain = simtest::runProgram({"/bin/bash", "-c", strRerun});
    EXPECT_EQ(1, stAgain.nStatus);
    ASSERT_FALSE(verdicts(stRun).empty());
    // FAILED sorts before passed, so the first verdict of the full run is the one of b.vt, and the
    // second run must give that and nothing else.
    EXPECT_EQ(std::vector<std::string>{verdicts(stRun).front()}, verdicts(stAgain)) << stAgain.strOut;
}

// The runs of the runner that have started their sandbox.
size_t startedRuns()
{
    glob_t stFound{};
    // Counts the error output files in the runner's working folders. Any result but 0, such as no
    // match yet, counts as none; the zeroed glob_t keeps globfree valid then. The pattern follows
    // the runner's folder names, so if those change, the wait in the next test runs its full 30 s
    // (600 looks of 50 ms) and fails.
    size_t nFound = glob("/tmp/vtsim-test.*/job-*/err", 0, nullptr, &stFound) == 0 ? stFound.gl_pathc : 0;
    globfree(&stFound);
    return nFound;
}

// Ctrl-C ends the sandboxes still running, which are in process groups of
// their own, and the run says so; nothing of it is left behind.
TEST_F(VtsimTestRunner, AnInterruptedRunEndsItsSandboxes)
{
    writeScript("hang.vt", "serve\n");
    writeScript("hang2.vt", "serve\n");
    // Started in the background, because the test has to act while the runner is still at work;
    // finish collects its status and output later.
    simtest::Background stRunner =
        simtest::startProgram(runnerArgv({kSuite}), "/tmp/runner/out", {"TZ=UTC0"});
    // Both have started once their runs have their output files.
    for (int i = 0; i < 600 && startedRuns() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(2u, startedRuns());
    // An output file shows that a run was started, not that the script inside is under way, so the
    // sandboxes get a little longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto objBefore = std::chrono::steady_clock::now();
    // The signal goes to the runner's process alone. The sandboxes do not receive it, so their end
    // has to come from the runner.
    ASSERT_EQ(0, kill(stRunner.nPid, SIGINT));
    simtest::Run stRun = simtest::finish(stRunner);
    EXPECT_LT(std::chrono::steady_clock::now() - objBefore, std::chrono::seconds(20));
    // 130 is 128 + 2, the number of SIGINT, as shells report a program ended by Ctrl-C.
    EXPECT_EQ(130, stRun.nStatus) << stRun.strOut;
    EXPECT_EQ((std::vector<std::string>{"BROKEN " + kSuite + "/hang.vt: interrupted",
                                        "BROKEN " + kSuite + "/hang2.vt: interrupted"}),
              verdicts(stRun))
        << stRun.strOut;
    std::vector<std::string> vecLeft;
    for (const auto& objEntry : std::filesystem::directory_iterator("/tmp"))
        if (!vt::holdsKeptTree(objEntry.path().string()))
            vecLeft.push_back(objEntry.path().string());
    EXPECT_EQ(std::vector<std::string>{"/tmp/runner"}, vecLeft);
}

TEST_F(VtsimTestRunner, HelpFitsEightyColumns)
{
    simtest::Run stHelp = runner({"--help"});
    EXPECT_EQ(0, stHelp.nStatus);
    // Without a least number of lines, an empty help text would pass the loop below unseen.
    ASSERT_GT(stHelp.outLines().size(), 20u);
    for (const std::string& strLine : stHelp.outLines())
        EXPECT_LE(strLine.size(), 80u) << strLine;
}

TEST_F(VtsimTestRunner, AChangedStyleShowsInTheExampleTraceAndNothingElse)
{
    // The factory value of KEY_SHARPNESS (2321) goes from 50 to 60.
    ASSERT_TRUE(vt::makeDirs("/tmp/runner/factory"));
    ASSERT_TRUE(simtest::copyShippedFactory("/tmp/runner/factory"));
    std::string strStyle = vt::readFile("/tmp/runner/factory/Style.xml");
    const std::string strOld = "<Param id=\"2321\" value=\"50\"";
    size_t nAt = strStyle.find(strOld);
    ASSERT_NE(std::string::npos, nAt);
    strStyle.replace(nAt, strOld.size(), "<Param id=\"2321\" value=\"60\"");
    ASSERT_TRUE(vt::writeFile("/tmp/runner/factory/Style.xml", strStyle));

    // Runs the example from the source tree against its own trace. There is no --update-trace, so
    // the trace that belongs to the sources is compared and not rewritten.
    simtest::Run stRun =
        runner({"--factory", "/tmp/runner/factory", vt::sourcePath("sim/examples/style-change.vt")});
    EXPECT_EQ(1, stRun.nStatus) << stRun.strOut;
    std::vector<std::string> vecChanged;
    // Keeps the added and removed lines of the difference and leaves out its "---" and "+++" head
    // lines. substr(7) drops the four blanks, the bar, its blank and the sign, so a removed and an
    // added line differ only by their order: first the old 50, then the new 60.
    for (const std::string& strLine : stRun.outLines())
        if ((strLine.rfind("    | -", 0) == 0 || strLine.rfind("    | +", 0) == 0) &&
            strLine.rfind("    | ---", 0) != 0 && strLine.rfind("    | +++", 0) != 0)
            vecChanged.push_back(strLine.substr(7));
    // Compares the first two lines only. The min keeps the range inside the vector when fewer were
    // found, so the test then fails with a readable difference.
    EXPECT_EQ((std::vector<std::string>{
                  "isp SET 2321 KEY_SHARPNESS: sent 50, result 0",
                  "isp SET 2321 KEY_SHARPNESS: sent 60, result 0",
              }),
              std::vector<std::string>(vecChanged.begin(),
                                       vecChanged.begin() + std::min<size_t>(2, vecChanged.size())))
        << stRun.strOut;
    // Whatever else differs must name the changed key or be a line about a file; any other line
    // would mean that the new style value reached a setting it should not touch.
    for (const std::string& strLine : vecChanged)
        EXPECT_TRUE(strLine.find("KEY_SHARPNESS") != std::string::npos || strLine.rfind("file ", 0) == 0)
            << strLine;
}

}  // namespace
