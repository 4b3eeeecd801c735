// The simulated ISP: the value model, the record commands, the dynamic
// ranges, the profile format, the call log and the injected failures.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "DeviceSandbox.h"
#include "IspSim.h"
#include "ia_ioctrl.h"

namespace {

// Constructed before the model's first use, so destroyed after it would
// be: calls from exit handlers must still find a working model (a crash
// here fails the test executable's exit status).
struct CallsAtExit {
    // Runs during exit. The first step that goes wrong ends the process with status 3, through
    // _exit because exit must not be called again while its handlers are running.
    ~CallsAtExit()
    {
        uint32_t v = 5;
        if (ia_ioctrl(static_cast<ia_cmd_e>(34), IA_CMD_OPT_SET, &v) != 0 ||
            ia_ioctrl(static_cast<ia_cmd_e>(34), IA_CMD_OPT_GET, &v) != 0 || v != 5)
            _exit(3);
    }
} g_callsAtExit;

// The tests below rely on these numbers. Command 49 has the default 3 in its dynamic line but the
// current value 4, so a test can tell the two apart. The blanks around the version text are there
// to be trimmed.
const char* const kProfile = "# test sensor\n"
                             "version  TEST-ISP 9.8.7 sensor T1  \n"
                             "value 34 50\n"
                             "value -5 -6\n"
                             "dynamic 2368 0 0 1\n"
                             "dynamic 49 3 0 1 2 3 4\n"
                             "value 49 4\n"
                             "status 1569 2\n";

class IspSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from this profile, with the values it gives and an empty call log;
        // several tests count log entries from zero.
        std::string error;
        ASSERT_TRUE(isp_sim::loadProfileText(kProfile, &error)) << error;
    }
    // Puts the built-in profile back, so that the values of one test do not reach tests outside
    // this fixture.
    void TearDown() override { isp_sim::loadDefaultProfile(); }

    static int call(int32_t cmd, uint32_t option, void* data)
    {
        return ia_ioctrl(static_cast<ia_cmd_e>(cmd), option, data);
    }
    static uint32_t get(int32_t cmd)
    {
        // The odd starting value makes a GET that reports success but writes nothing stand out; a
        // start of 0 would look like a real answer.
        uint32_t v = 0xdeadbeef;
        EXPECT_EQ(0, call(cmd, IA_CMD_OPT_GET, &v));
        return v;
    }
};

TEST_F(IspSimTest, GetReturnsProfileValueThenWhatWasSet)
{
    // "initial" is what GET must give before any SET, "set" is what is then stored and read back.
    // Values travel as unsigned words, so -6 is compared as 0xFFFFFFFA.
    struct Case {
        int32_t cmd;
        uint32_t initial;
        uint32_t set;
    } cases[] = {
        {34, 50, 60},  // value line
        {-5, static_cast<uint32_t>(-6), 7},  // negative ids and values
        {2368, 0, 1},  // dynamic default
        {49, 4, 2},  // value line after the dynamic line
        {2337, 0, 128},  // never named: 0
        {153, 0, 1},  // day/night mode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.initial, get(c.cmd)) << c.cmd;
        uint32_t v = c.set;
        EXPECT_EQ(0, call(c.cmd, IA_CMD_OPT_SET, &v)) << c.cmd;
        EXPECT_EQ(c.set, get(c.cmd)) << c.cmd;
        EXPECT_EQ(static_cast<int32_t>(c.set), isp_sim::value(c.cmd));
    }
    // reset() returns to the loaded profile, not to the built-in one: command 34 goes from 60 back
    // to 50, and 2337, which the profile does not name, from 128 to 0.
    isp_sim::reset();
    EXPECT_EQ(50u, get(34));
    EXPECT_EQ(0u, get(2337));
}

TEST_F(IspSimTest, ThresholdAndTimeCommandsTakeTheirRecords)
{
    // One SET of command 146 carries two words and sets two commands: 60 goes to 145 and 30 to
    // 146.
    dn_thr_st thr = {60, 30};
    ASSERT_EQ(0, call(146, IA_CMD_OPT_SET, &thr));
    EXPECT_EQ(60, isp_sim::value(145));
    EXPECT_EQ(30, isp_sim::value(146));

    // Command 150 works the same way with four words, which go to the commands 149 to 152 in
    // order.
    dn_time_st times = {18, 15, 6, 30};
    ASSERT_EQ(0, call(150, IA_CMD_OPT_SET, &times));

    // GET gives each command's own value as one 32-bit word, as into the
    // single value of a getParameter: nothing is written beyond it.
    struct Case {
        int32_t cmd;
        uint32_t value;
    } cases[] = {{145, 60}, {146, 30}, {149, 18}, {150, 15}, {151, 6}, {152, 30}};
    for (const auto& c : cases) {
        // Only the first word may change; the three words behind it hold a pattern that shows a
        // write past the value.
        uint32_t back[4] = {0, 0x77777777, 0x77777777, 0x77777777};
        ASSERT_EQ(0, call(c.cmd, IA_CMD_OPT_GET, back)) << c.cmd;
        EXPECT_EQ(c.value, back[0]) << c.cmd;
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(0x77777777u, back[i]) << c.cmd << ": written past the value";
    }

    auto log = isp_sim::callLog();
    // Two SETs and six GETs. The isp_sim::value() calls above are not logged.
    ASSERT_EQ(8u, log.size());
    EXPECT_EQ(146, log[0].cmd);
    // The record is logged as raw bytes, each 32-bit word with its low byte first.
    EXPECT_EQ(std::vector<uint8_t>({60, 0, 0, 0, 30, 0, 0, 0}), log[0].in);
    EXPECT_EQ(150, log[1].cmd);
    EXPECT_EQ(16u, log[1].in.size());
    EXPECT_EQ(18u, log[1].inWord(0));
    EXPECT_EQ(15u, log[1].inWord(1));
    EXPECT_EQ(6u, log[1].inWord(2));
    EXPECT_EQ(30u, log[1].inWord(3));
}

TEST_F(IspSimTest, VersionTextFillsTheFiftyByteBuffer)
{
    // Eight bytes more than the model may fill, all set to 'x', so that both an unfilled tail and
    // an overrun can be seen.
    char buf[IA_VERSION_TEXT_SIZE + 8];
    memset(buf, 'x', sizeof(buf));
    ASSERT_EQ(0, call(2496, IA_CMD_OPT_GET, buf));
    EXPECT_STREQ("TEST-ISP 9.8.7 sensor T1", buf);
    // The text has 24 characters, so the bytes 24 to 49 must all be zero.
    for (size_t i = strlen(buf); i < IA_VERSION_TEXT_SIZE; ++i)
        EXPECT_EQ('\0', buf[i]) << i;
    for (size_t i = IA_VERSION_TEXT_SIZE; i < sizeof(buf); ++i)
        EXPECT_EQ('x', buf[i]) << "written past the 50 bytes at " << i;

    // 49 characters and the terminator fill the 50 bytes exactly. One character more is refused
    // when the profile is loaded.
    std::string longest(49, 'v');
    ASSERT_TRUE(isp_sim::loadProfileText("version " + longest + "\n"));
    memset(buf, 'x', sizeof(buf));
    ASSERT_EQ(0, call(2496, IA_CMD_OPT_GET, buf));
    EXPECT_EQ(longest, std::string(buf));
}

TEST_F(IspSimTest, DynamicCommandListAndRanges)
{
    ia_dynamic_params_cmds_st list;
    memset(&list, 0, sizeof(list));
    ASSERT_EQ(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    // The list follows the order of the dynamic lines in the profile, not the order of the
    // numbers.
    ASSERT_EQ(2, list.cmd_cnt);
    EXPECT_EQ(2368, list.cmd_list[0]);
    EXPECT_EQ(49, list.cmd_list[1]);

    ia_dynamic_params_attr_st attr;
    memset(&attr, 0x55, sizeof(attr));
    ASSERT_EQ(0, call(49, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    // The default comes from the dynamic line, not from the value line that sets 4.
    EXPECT_EQ(3, attr.param_dft);
    ASSERT_EQ(5, attr.items_cnt);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i, attr.item[i]);

    memset(&attr, 0x55, sizeof(attr));
    // Command 34 has a value but no dynamic line, so it has no range to give.
    EXPECT_NE(0, call(34, IA_CMD_OPT_GET_PARAM_RNAGE, &attr));
    EXPECT_EQ(0x55555555, attr.param_dft) << "a refused range writes nothing";
}

TEST_F(IspSimTest, CorrectionReplacesValuesTheSensorDoesNotAllow)
{
    // A value in the command's item list is kept, any other is replaced by the default: 7 is not
    // among 0 to 4, so command 49 gives 3. A command without a dynamic line lets even 999 through.
    struct Case {
        int32_t cmd;
        uint32_t value;
        uint32_t corrected;
    } cases[] = {
        {49, 2, 2},  // allowed: kept
        {49, 7, 3},  // not allowed: default
        {49, 0xffffffff, 3}, {2368, 1, 1}, {2368, 2, 0}, {34, 999, 999},  // not dynamic: unchanged
    };
    for (const auto& c : cases) {
        uint32_t v = c.value;
        EXPECT_EQ(0, call(c.cmd, IA_CMD_OPT_CORRECT_PARAM, &v));
        EXPECT_EQ(c.corrected, v) << c.cmd << " " << c.value;
    }
    EXPECT_EQ(4, isp_sim::value(49)) << "correction does not change the current value";
}

TEST_F(IspSimTest, ExecutionStatus)
{
    // The 99 shows that the call really writes. Command 1569 has a status line in the profile;
    // 1570 has none and reads 0 until setExecStatus() gives it one.
    uint32_t s = 99;
    ASSERT_EQ(0, call(1569, IA_CMD_OPT_GET_EXEC_STATUS, &s));
    EXPECT_EQ(2u, s);
    ASSERT_EQ(0, call(1570, IA_CMD_OPT_GET_EXEC_STATUS, &s));
    EXPECT_EQ(0u, s);
    isp_sim::setExecStatus(1570, 1);
    ASSERT_EQ(0, call(1570, IA_CMD_OPT_GET_EXEC_STATUS, &s));
    EXPECT_EQ(1u, s);
}

TEST_F(IspSimTest, RefusedCalls)
{
    uint32_t v = 5;
    // Refused in turn: a null data pointer, an option the model does not know, and a SET of the
    // command that only lists the dynamic commands.
    EXPECT_NE(0, call(34, IA_CMD_OPT_SET, nullptr));
    EXPECT_NE(0, call(34, 5, &v));
    EXPECT_NE(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(5u, v);
    EXPECT_EQ(50, isp_sim::value(34));
    // Refused calls are logged like the others.
    EXPECT_EQ(3u, isp_sim::callLog().size());
}

TEST_F(IspSimTest, CallLogShowsWhatWasSentAndReturned)
{
    // Four different bytes, so that the logged order shows: the low byte 4 comes first.
    uint32_t v = 0x01020304;
    call(34, IA_CMD_OPT_SET, &v);
    call(34, IA_CMD_OPT_GET, &v);
    v = 9;
    // Correction reads and writes the same word, so its entry has both sides: 9 went in and the
    // default 3 came out.
    call(49, IA_CMD_OPT_CORRECT_PARAM, &v);

    auto log = isp_sim::callLog();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(34, log[0].cmd);
    EXPECT_EQ(IA_CMD_OPT_SET, log[0].option);
    EXPECT_EQ(std::vector<uint8_t>({4, 3, 2, 1}), log[0].in);
    EXPECT_TRUE(log[0].out.empty());
    EXPECT_EQ(0, log[0].result);
    EXPECT_EQ(IA_CMD_OPT_GET, log[1].option);
    EXPECT_TRUE(log[1].in.empty());
    EXPECT_EQ(0x01020304u, log[1].outWord(0));
    EXPECT_EQ(9u, log[2].inWord(0));
    EXPECT_EQ(3u, log[2].outWord(0));
    EXPECT_EQ(0u, log[2].outWord(1)) << "past the end reads as 0";

    isp_sim::clearCallLog();
    EXPECT_TRUE(isp_sim::callLog().empty());
    EXPECT_EQ(0x01020304, isp_sim::value(34)) << "clearing the log keeps the values";
}

TEST_F(IspSimTest, CallsKeepTheirNumbersWhileTheLogIsClearedAndRollsOver)
{
    // Calls are numbered through the whole process, and earlier tests have made some. The first
    // callsAfter() only fetches the current count, and the checks below are relative to it.
    uint64_t start = 0;
    isp_sim::callsAfter(0, 0, &start);
    uint32_t v = 7;
    for (int32_t cmd : {34, 35, 36})
        call(cmd, IA_CMD_OPT_SET, &v);

    uint64_t total = 0;
    // Asking from start + 1 leaves out the call of command 34, while the total still counts all
    // three.
    auto calls = isp_sim::callsAfter(start + 1, 10, &total);
    EXPECT_EQ(start + 3, total);
    ASSERT_EQ(2u, calls.size()) << "only the calls after the first one seen";
    EXPECT_EQ(35, calls[0].cmd);
    EXPECT_EQ(36, calls[1].cmd);
    // Three calls qualify but the limit is 1, and the newest is kept: 36, not 34.
    calls = isp_sim::callsAfter(start, 1, &total);
    ASSERT_EQ(1u, calls.size()) << "the newest within the limit";
    EXPECT_EQ(36, calls[0].cmd);

    isp_sim::clearCallLog();
    EXPECT_TRUE(isp_sim::callsAfter(start, 10, &total).empty());
    EXPECT_EQ(start + 3, total) << "clearing the log keeps the count";
    call(37, IA_CMD_OPT_SET, &v);
    // The numbering goes on across the clearing, so a caller that remembers the last total gets
    // just the new call.
    calls = isp_sim::callsAfter(start + 3, 10, &total);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(37, calls[0].cmd);
    EXPECT_EQ(start + 4, total);

    // Past the log's limit the oldest calls are gone; the numbers go on.
    for (size_t i = 0; i < isp_sim::kCallLogLimit; ++i)
        call(38, IA_CMD_OPT_GET, &v);
    // Asks for more than the log can hold, so the size below is set by the log's own limit and not
    // by the argument.
    calls = isp_sim::callsAfter(start, isp_sim::kCallLogLimit + 10, &total);
    EXPECT_EQ(start + 4 + isp_sim::kCallLogLimit, total);
    ASSERT_EQ(isp_sim::kCallLogLimit, calls.size());
    EXPECT_EQ(38, calls.front().cmd) << "call 37 has left the log";
}

TEST_F(IspSimTest, InjectedFailures)
{
    uint32_t v = 1;
    // Two failures for the same command and option wait in line: the first SET gets -4, the second
    // -5, and the third goes through.
    isp_sim::failOnce(34, IA_CMD_OPT_SET, -4);
    isp_sim::failOnce(34, IA_CMD_OPT_SET, -5);
    // The GET in between must not use up a waiting failure.
    EXPECT_EQ(0, call(34, IA_CMD_OPT_GET, &v)) << "other options are not hit";
    v = 70;
    EXPECT_EQ(-4, call(34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(-5, call(34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(50, isp_sim::value(34)) << "a failed SET stores nothing";
    EXPECT_EQ(0, call(34, IA_CMD_OPT_SET, &v));
    EXPECT_EQ(70, isp_sim::value(34));

    // This failure stays until it is cleared and hits each option tried below.
    isp_sim::failAlways(2368, isp_sim::kAnyOption, -1);
    v = 0xabcd;
    for (uint32_t option : {IA_CMD_OPT_SET, IA_CMD_OPT_GET, IA_CMD_OPT_CORRECT_PARAM})
        EXPECT_EQ(-1, call(2368, option, &v)) << option;
    EXPECT_EQ(0xabcdu, v) << "a failed GET writes nothing";

    auto log = isp_sim::callLog();
    ASSERT_FALSE(log.empty());
    // A failed call is logged with its result, but with no returned bytes.
    EXPECT_EQ(-1, log.back().result);
    EXPECT_TRUE(log.back().out.empty());

    isp_sim::clearFaults();
    EXPECT_EQ(0, call(2368, IA_CMD_OPT_GET, &v));

    // The fault is left in place on purpose, so that reset() has one to clear. It also brings
    // command 34 back from 70 to 50.
    isp_sim::failAlways(34, IA_CMD_OPT_GET, 3);
    isp_sim::reset();
    EXPECT_EQ(0, call(34, IA_CMD_OPT_GET, &v)) << "reset clears the faults";
    EXPECT_EQ(50u, v);
}

TEST_F(IspSimTest, MisreportedCountsNeverWritePastTheRecords)
{
    // The profile fills both records completely, with the commands 1000 to 1015 and the items 0 to
    // 63, and then reports wrong counts: 40 commands, and -3 items for command 1000. The counts
    // must arrive as given, while the data stays inside the arrays.
    std::string profile = "report_cmd_cnt 40\n";
    for (int i = 0; i < IA_DYNAMIC_CMDS_MAX; ++i) {
        profile += "dynamic " + std::to_string(1000 + i) + " 0";
        for (int j = 0; j < IA_DYNAMIC_ITEMS_MAX; ++j)
            profile += " " + std::to_string(j);
        profile += "\n";
    }
    // This line comes after the dynamic lines, because the command it names must have one.
    profile += "report_items_cnt 1000 -3\n";
    std::string error;
    ASSERT_TRUE(isp_sim::loadProfileText(profile, &error)) << error;

    // The guard bytes lie right behind the record, so a copy that trusted the count of 40 would
    // change them.
    struct Guarded {
        ia_dynamic_params_cmds_st list;
        uint8_t guard[64];
    } g;
    memset(&g, 0, sizeof(g));
    memset(g.guard, 0x77, sizeof(g.guard));
    ASSERT_EQ(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &g.list));
    EXPECT_EQ(40, g.list.cmd_cnt);
    EXPECT_EQ(1015, g.list.cmd_list[15]);
    for (uint8_t b : g.guard)
        ASSERT_EQ(0x77, b);

    struct GuardedAttr {
        ia_dynamic_params_attr_st attr;
        uint8_t guard[64];
    } a;
    memset(a.guard, 0x77, sizeof(a.guard));
    ASSERT_EQ(0, call(1000, IA_CMD_OPT_GET_PARAM_RNAGE, &a.attr));
    // The negative count is passed on, yet all 64 items are still filled in.
    EXPECT_EQ(-3, a.attr.items_cnt);
    EXPECT_EQ(63, a.attr.item[63]);
    for (uint8_t b : a.guard)
        ASSERT_EQ(0x77, b);
}

TEST_F(IspSimTest, BadProfilesAreRefusedAndTheOldOneStays)
{
    // One over each limit: 17 dynamic commands where 16 are allowed, and 65 items where 64 are.
    std::string seventeen, items65 = "dynamic 7 0";
    for (int i = 0; i < 17; ++i)
        seventeen += "dynamic " + std::to_string(i + 1) + " 0 0\n";
    for (int i = 0; i < 65; ++i)
        items65 += " " + std::to_string(i);

    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"value 34\n", "line 1: value needs <cmd> <value>"},
        {"\n# c\nvalue 34 5x\n", "line 3: not a decimal number"},
        {"value 34 99999999999\n", "line 1: number 99999999999 does not fit 32 bits"},
        {"colour 1 2\n", "line 1: unknown directive 'colour'"},
        {"dynamic 5\n", "line 1: dynamic needs <cmd> <default> <item>..."},
        {"dynamic 5 0 0\ndynamic 5 1 1\n", "line 2: dynamic command listed twice"},
        {seventeen, "line 17: more than 16 dynamic commands"},
        {items65, "line 1: more than 64 items"},
        {"version " + std::string(50, 'v'), "line 1: version text longer than 49 characters"},
        {"report_items_cnt 3 1\n", "line 1: report_items_cnt of a command without a dynamic line"},
        {"status 1\n", "line 1: status needs <cmd> <status>"},
        {"report_cmd_cnt\n", "line 1: report_cmd_cnt needs <count>"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(isp_sim::loadProfileText(c.text, &error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
    // Checked after all the refused loads, some of which had good lines before the bad one: none
    // of them may leave a part behind.
    EXPECT_EQ(50u, get(34)) << "the old profile stays";

    std::string error;
    EXPECT_FALSE(isp_sim::loadProfile("/mnt/none.profile", &error));
    // A file that cannot be read has no line number to report, only its path.
    EXPECT_EQ("cannot read /mnt/none.profile", error);
}

TEST_F(IspSimTest, ShippedDefaultProfileIsTheBuiltInOne)
{
    std::string shipped = vt::readFile(vt::sourcePath("platform/isp/default.profile"));
    ASSERT_FALSE(shipped.empty());
    // The file and the text built into the model must match byte for byte, so a change to one has
    // to be made in the other.
    EXPECT_EQ(shipped, isp_sim::defaultProfileText());
    std::string error;
    ASSERT_TRUE(isp_sim::loadProfile(vt::sourcePath("platform/isp/default.profile"), &error)) << error;

    char version[IA_VERSION_TEXT_SIZE] = {0};
    ASSERT_EQ(0, call(2496, IA_CMD_OPT_GET, version));
    EXPECT_NE('\0', version[0]);
    ia_dynamic_params_cmds_st list;
    memset(&list, 0, sizeof(list));
    ASSERT_EQ(0, call(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &list));
    EXPECT_GT(list.cmd_cnt, 0);
}

TEST_F(IspSimTest, CallsFromSeveralThreads)
{
    // The 4 * 500 = 2000 calls must fit within kCallLogLimit, or the oldest would drop out and the
    // count below would be wrong.
    constexpr int kThreads = 4;
    constexpr int kCalls = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kCalls; ++i) {
                uint32_t v = static_cast<uint32_t>(i);
                // Each thread has a command of its own, so its last SET, 499, is the final value
                // however the threads interleave.
                call(3000 + t, IA_CMD_OPT_SET, &v);
                // Every 50th round also reads the log while other threads may be adding to it.
                if (i % 50 == 0)
                    isp_sim::callLog();
            }
        });
    }
    // All threads are joined before the log and the values are checked, so no call is still on its
    // way.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(static_cast<size_t>(kThreads * kCalls), isp_sim::callLog().size());
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kCalls - 1, isp_sim::value(3000 + t));
}

}  // namespace
