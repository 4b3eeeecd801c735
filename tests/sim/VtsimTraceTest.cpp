// The trace of a run (--trace): every ISP call, video notification, scheme
// switch and file written, the same byte for byte from run to run; and its
// comparison with an expected trace (--expect-trace, --update-trace).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

// A switch by the sensor thread, a video notification, a saved file and a
// refused value.
const char* const kScript = "clock 17:59:58\n"
                            "mode manual\n"
                            "set KEY_SCHEME_END_HOUR 18\n"
                            "set KEY_BRIGHTNESS 60\n"
                            "flush\n"
                            "set KEY_WDR_MODE IDS_WDR_DIGITAL\n"
                            "expect-error refused set KEY_BRIGHTNESS 101\n"
                            "scheme 1\n"
                            "mode auto\n"
                            "wait\n";

// Matches whole lines, not parts of them, and says nothing about order or how often a line occurs.
bool holds(const std::vector<std::string>& p_vecLines, const std::string& p_strLine)
{
    return std::find(p_vecLines.begin(), p_vecLines.end(), p_strLine) != p_vecLines.end();
}

// Takes the digest from the output of sha256sum, which prints the digest, blanks and then the
// path. Everything before the first space is returned; if the program printed nothing, the result
// is an empty string.
std::string sha256Of(const std::string& p_strPath)
{
    simtest::Run stRun = simtest::runProgram({"sha256sum", p_strPath});
    return stRun.strOut.substr(0, stRun.strOut.find(' '));
}

// Runs the script on a cleared device and returns the trace it wrote. The device is left as the
// run ended, so a caller can still read its files, but only until the next call clears them.
std::string traceOf(const std::string& p_strScript, bool p_bRealPace)
{
    vt::clearDevice();
    // The script goes in through standard input, which is what "-f -" reads.
    std::vector<std::string> vecArgs = {"-q", "--trace", "/tmp/run.trace", "-f", "-"};
    simtest::Run stRun = p_bRealPace ? simtest::runVtsimRealPace(vecArgs, p_strScript)
                                     : simtest::runVtsim(vecArgs, p_strScript);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string. A failed run still hands back whatever trace there is.
    EXPECT_EQ(0, stRun.nStatus) << stRun.strErr;
    return vt::readFile("/tmp/run.trace");
}

TEST(VtsimTrace, TwoRunsGiveTheSameTraceOfWhatTheCameraDid)
{
    std::string strFirst = traceOf(kScript, false);
    // Must be taken between the two runs: the next traceOf clears the device and writes the file
    // anew.
    std::string strSaved = sha256Of("/mnt/mtd/code/config_file/sensor0.cfg");
    // The pace of the library's waits does not matter on a test device.
    std::string strSecond = traceOf(kScript, true);
    EXPECT_EQ(strFirst, strSecond);

    std::vector<std::string> vecTrace = vt::textLines(strFirst);
    // Guards the access to the first line below.
    ASSERT_FALSE(vecTrace.empty());
    EXPECT_EQ("vtsim trace 1", vecTrace[0]);
    // Each line is looked up on its own, so their order is not checked here. The elements are all
    // std::string because the loop needs one element type for the braced list, and one of them is
    // put together with the digest of the saved file.
    for (const std::string& strLine : {
             std::string("scheme -1 -> 0 at 2026-01-01 00:00:00 by init"),
             std::string("> set KEY_BRIGHTNESS 60"),
             std::string("isp SET 34 KEY_BRIGHTNESS: sent 60, result 0"),
             "file /mnt/mtd/code/config_file/sensor0.cfg: 680 bytes, sha256 " + strSaved,
             std::string("video 2368 KEY_WDR_MODE: 1 (IDS_WDR_DIGITAL)"),
             std::string("! set: value 101 is outside the range of KEY_BRIGHTNESS: 0..100"),
             std::string("scheme 0 -> 1 at 2026-01-01 17:59:58 by the command"),
             std::string("scheme 1 -> 0 at 2026-01-01 17:59:59 by the sensor thread"),
             std::string("== uinit"),
         })
        EXPECT_TRUE(holds(vecTrace, strLine)) << strLine << "\n" << strFirst;
    // A switch sends only what differs between the schemes.
    auto itSwitch = std::find(vecTrace.begin(), vecTrace.end(), "> scheme 1");
    // The comparison below reads up to itSwitch + 6, so at least six lines must remain. If ">
    // scheme 1" is not in the trace, itSwitch is the end, the difference is 0 and the test stops
    // here.
    ASSERT_GT(vecTrace.end() - itSwitch, 5);
    // Scheme 0 was set to brightness 60 and WDR mode 1, while scheme 1 still holds 50 and 0, so
    // exactly these two keys are sent. The next command, "> mode auto", closes the list and proves
    // that nothing else was sent in between.
    EXPECT_EQ((std::vector<std::string>{
                  "isp SET 34 KEY_BRIGHTNESS: sent 50, result 0",
                  "isp SET 2368 KEY_WDR_MODE: sent 0, result 0", "video 2368 KEY_WDR_MODE: 0 (IDS_OFF)",
                  "scheme 0 -> 1 at 2026-01-01 17:59:58 by the command", "> mode auto"}),
              std::vector<std::string>(itSwitch + 1, itSwitch + 6));
}

// Brightness 20 in scheme 1 is what makes the last switch send key 34 at all: with equal values in
// both schemes nothing would be sent, the injected failure -4 would not be met and no report would
// be logged.
TEST(VtsimTrace, LogRecordsCountWithoutTheirTimes)
{
    // The report of a switch the ISP refused a key of is written to the log
    // with the machine's time; a second later the log differs, the trace not.
    const char* const kLogScript =
        "mode manual\nscheme 1\nset KEY_BRIGHTNESS 20\nscheme 0\nisp fail 34 set -4\nscheme 1\n";
    std::string strFirst = traceOf(kLogScript, false);
    // Read before the second run, which starts by clearing the device.
    std::string strFirstLog = vt::readFile("/mnt/mtd/log/SensorError.log");
    // Longer than one full second, so even a time written in whole seconds differs between the two
    // logs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::string strSecond = traceOf(kLogScript, false);
    ASSERT_FALSE(strFirstLog.empty());
    EXPECT_NE(strFirstLog, vt::readFile("/mnt/mtd/log/SensorError.log"));
    EXPECT_EQ(strFirst, strSecond);
    // The trace gives the real size of the log. The digest is left open: it is the same in both
    // traces although the logs differ, so it cannot be the digest of the file's plain bytes.
    EXPECT_NE(std::string::npos, strFirst.find("file /mnt/mtd/log/SensorError.log: " +
                                               std::to_string(strFirstLog.size()) + " bytes, sha256 "))
        << strFirst;
}

// One run compared with an expected trace that is always made by "set KEY_BRIGHTNESS 60". A script
// that sets 60 therefore matches it, and one that sets 61 differs.
struct CompareCase {
    const char* pszName;
    std::string strScript;
    std::vector<std::string> options;
    // Exit status: 0 when the traces match or the file was rewritten, 1 when they differ, the
    // expected file is missing or the script failed, 2 when the options do not fit together.
    int nStatus;
    std::vector<std::string> errLines;  // lines standard error must hold
    bool bRewritten;  // /tmp/e.trace holds this run's trace afterwards
    // The expected trace as a checkout may leave it; null: as written.
    std::string (*fnExpected)(const std::string&) = nullptr;
    bool bOnly = false;  // standard error holds errLines and nothing else
};

// Drops the last character without looking at it, so it relies on the trace ending in a line end.
std::string withoutLastLineEnd(const std::string& p_strTrace)
{
    return p_strTrace.substr(0, p_strTrace.size() - 1);
}

// Turns "a\nb\n" into "a\r\nb\r\n": the number of lines stays the same, only their ends change.
std::string withCrLf(const std::string& p_strTrace)
{
    std::string strOut;
    for (char c : p_strTrace)
        strOut += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return strOut;
}

// The "104 lines" in the CRLF cases is the length of the trace of the brightness 60 script, so it
// has to be adjusted here whenever that trace gains or loses a line.
const CompareCase kCompareCases[] = {
    {"Same", "set KEY_BRIGHTNESS 60\n", {"--expect-trace", "/tmp/e.trace"}, 0, {}, false},
    {"Differs",
     "set KEY_BRIGHTNESS 61\n",
     {"--expect-trace", "/tmp/e.trace"},
     1,
     {"vtsim: the trace differs from /tmp/e.trace (--update-trace rewrites it):", "--- /tmp/e.trace",
      "+++ this run", "-> set KEY_BRIGHTNESS 60", "-isp SET 34 KEY_BRIGHTNESS: sent 60, result 0",
      "+> set KEY_BRIGHTNESS 61", "+isp SET 34 KEY_BRIGHTNESS: sent 61, result 0", " == uinit"},
     false},
    {"Missing",
     "set KEY_BRIGHTNESS 60\n",
     {"--expect-trace", "/tmp/none.trace"},
     1,
     {"vtsim: no trace /tmp/none.trace to compare with (--update-trace writes it)"},
     false},
    {"Updated",
     "set KEY_BRIGHTNESS 61\n",
     {"--expect-trace", "/tmp/e.trace", "--update-trace"},
     0,
     {"vtsim: trace /tmp/e.trace rewritten"},
     true},
    {"ScriptFailed",
     "set KEY_BRIGHTNESS 61\nexpect KEY_BRIGHTNESS 62\n",
     {"--expect-trace", "/tmp/e.trace", "--update-trace"},
     1,
     {"t.vt:2: expected KEY_BRIGHTNESS (34) = 62 in scheme 0, got 61",
      "vtsim: the trace is not compared with /tmp/e.trace: the script failed"},
     false},
    // Differences a diff of the lines would not show are named.
    {"WithoutItsLastLineEnd",
     "set KEY_BRIGHTNESS 60\n",
     {"--expect-trace", "/tmp/e.trace"},
     1,
     {"vtsim: the trace differs from /tmp/e.trace (--update-trace rewrites it):",
      "/tmp/e.trace lacks the line end after its last line, which this run's trace has"},
     false,
     withoutLastLineEnd,
     true},
    {"WithCrLfLineEnds",
     "set KEY_BRIGHTNESS 60\n",
     {"--expect-trace", "/tmp/e.trace"},
     1,
     {"vtsim: the trace differs from /tmp/e.trace (--update-trace rewrites it):",
      "/tmp/e.trace has CRLF line ends (104 lines), this run's trace LF ones: a checkout that converts line "
      "ends changed it (a .gitattributes line '*.trace -text' keeps traces as written)"},
     false,
     withCrLf,
     true},
    {"WithCrLfLineEndsAndAChange",
     "set KEY_BRIGHTNESS 61\n",
     {"--expect-trace", "/tmp/e.trace"},
     1,
     {"/tmp/e.trace has CRLF line ends (104 lines), this run's trace LF ones: a checkout that converts line "
      "ends changed it (a .gitattributes line '*.trace -text' keeps traces as written)",
      "-isp SET 34 KEY_BRIGHTNESS: sent 60, result 0", "+isp SET 34 KEY_BRIGHTNESS: sent 61, result 0",
      " == uinit"},
     false,
     withCrLf},
    {"UpdateWithoutExpected",
     "status\n",
     {"--update-trace"},
     2,
     {"vtsim: --update-trace rewrites the file of --expect-trace (vtsim --help shows the options)"},
     false},
};

class VtsimTraceCompare : public testing::TestWithParam<CompareCase> {};

// Makes the expected trace with a first run, alters it if the case asks for that, and then
// compares a second run with it.
TEST_P(VtsimTraceCompare, ComparesWithTheExpectedTrace)
{
    const CompareCase& stCase = GetParam();
    std::string strExpected = traceOf("set KEY_BRIGHTNESS 60\n", false);
    // The second run has to start from the same empty state as the first, or settings left on the
    // device could show up as differences.
    vt::clearDevice();
    if (stCase.fnExpected != nullptr)
        strExpected = stCase.fnExpected(strExpected);
    ASSERT_TRUE(vt::writeFile("/tmp/e.trace", strExpected));
    // The script comes from standard input, so --script-name supplies the name that messages such
    // as "t.vt:2:" begin with.
    std::vector<std::string> vecArgs = {"-q", "--trace", "/tmp/this.trace", "--script-name", "t.vt",
                                        "-f", "-"};
    vecArgs.insert(vecArgs.end(), stCase.options.begin(), stCase.options.end());
    simtest::Run stRun = simtest::runVtsim(vecArgs, stCase.strScript);
    EXPECT_EQ(stCase.nStatus, stRun.nStatus) << stRun.strErr;
    for (const std::string& strLine : stCase.errLines)
        EXPECT_TRUE(holds(stRun.errLines(), strLine)) << strLine << "\n" << stRun.strErr;
    // Comparing the whole list also catches surplus lines, such as a diff printed where only the
    // line ends differ.
    if (stCase.bOnly) {
        EXPECT_EQ(stCase.errLines, stRun.errLines());
    }
    std::string strNow = vt::readFile("/tmp/e.trace");
    // A rewritten file must equal this run's own trace byte for byte. Otherwise it must be
    // untouched, which also covers --update-trace after a failed script.
    if (stCase.bRewritten)
        EXPECT_EQ(vt::readFile("/tmp/this.trace"), strNow);
    else
        EXPECT_EQ(strExpected, strNow);
}

INSTANTIATE_TEST_SUITE_P(Vtsim, VtsimTraceCompare, testing::ValuesIn(kCompareCases),
                         [](const testing::TestParamInfo<CompareCase>& p_stInfo) {
                             // The name becomes the last part of the test's name, as in
                             // ".../WithCrLfLineEnds", so it must be unique in the table and free
                             // of blanks and punctuation.
                             return std::string(p_stInfo.param.pszName);
                         });

}  // namespace
