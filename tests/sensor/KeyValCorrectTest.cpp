// Correction of the dynamic parameters of a KeyVal array by the ISP.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "IspSim.h"
#include "SensorKeyVal.h"
#include "StyleTestSupport.h"

namespace {

// Works on a small ISP profile with two dynamic commands. Judging by the cases below, a line gives
// the key, its default and then the allowed values: 49 falls back to 3 and allows 0 to 3, 2368
// falls back to 0 and allows 0 and 1.
class KeyValCorrect : public testing::Test {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        std::string strError;
        ASSERT_TRUE(isp_sim::loadProfileText("dynamic 49 3 0 1 2 3\ndynamic 2368 0 0 1\n", &strError))
            << strError;
    }

    std::string correct(std::vector<KeyVal>& p_vecKeyVal)
    {
        // Starts at -1 so that the 0 expected below has to come from keyval_correct itself. The
        // fault cases go through here too, so a refused ISP call must still end in 0.
        int nResult = -1;
        std::string strOut = vt::captureStdout(
            [&] { nResult = keyval_correct(p_vecKeyVal.data(), static_cast<u32>(p_vecKeyVal.size())); });
        EXPECT_EQ(0, nResult);
        return strOut;
    }

    // Keeps the logged calls with option 3, the option under which the fault table makes a
    // correction fail. The request for the command list (4112, option 1) is left out, so a test
    // can count corrections alone.
    static std::vector<isp_sim::Call> corrections()
    {
        std::vector<isp_sim::Call> vecCalls;
        for (const isp_sim::Call& call : isp_sim::callLog())
            if (call.option == 3)
                vecCalls.push_back(call);
        return vecCalls;
    }
};

struct CorrectCase {
    const char* szName;
    std::vector<KeyVal> vecIn;
    std::vector<KeyVal> vecOut;
    // The conditions of the assertion failures expected in the output, in order; empty means that
    // none may be printed.
    std::vector<std::string> vecConds;
};

// In the third row the search for key 49 stops at its first record, so the later {49, 9} keeps its
// 9. In the last row 49 has no record: that is reported once, and 2368 is still corrected from 7
// to 0.
const CorrectCase kCorrectCases[] = {
    {"AllowedValuesKept",
     {{8000, 0}, {49, 2}, {34, 50}, {2368, 1}},
     {{8000, 0}, {49, 2}, {34, 50}, {2368, 1}},
     {}},
    {"DisallowedValuesBecomeDefault", {{49, 9}, {2368, 2}}, {{49, 3}, {2368, 0}}, {}},
    {"OnlyFirstRecordOfAKey", {{49, 9}, {2368, 5}, {49, 9}}, {{49, 3}, {2368, 0}, {49, 9}}, {}},
    {"CommandWithoutRecordReportedAndSkipped", {{34, 50}, {2368, 7}}, {{34, 50}, {2368, 0}}, {"-1 != index"}},
};

class KeyValCorrectCases : public KeyValCorrect, public testing::WithParamInterface<CorrectCase> {};

TEST_P(KeyValCorrectCases, CorrectsInPlace)
{
    const CorrectCase& c = GetParam();
    std::vector<KeyVal> vecKeyVal = c.vecIn;
    std::string strOut = correct(vecKeyVal);
    EXPECT_EQ(c.vecOut, vecKeyVal);
    EXPECT_EQ(c.vecConds, vt::assertConds(strOut)) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Arrays, KeyValCorrectCases, testing::ValuesIn(kCorrectCases),
                         [](const testing::TestParamInfo<CorrectCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST_F(KeyValCorrect, NoCommandsMakeNoFurtherCall)
{
    // This profile has no dynamic line, so the command list is empty. The 9 stays although SetUp's
    // profile would have turned it into 3, and the request for the list is the one call logged.
    ASSERT_TRUE(isp_sim::loadProfileText("value 34 50\n"));
    std::vector<KeyVal> vecKeyVal = {{49, 9}, {34, 50}};
    std::string strOut = correct(vecKeyVal);
    EXPECT_EQ((std::vector<KeyVal>{{49, 9}, {34, 50}}), vecKeyVal);
    std::vector<isp_sim::Call> vecCalls = isp_sim::callLog();
    ASSERT_EQ(1u, vecCalls.size());
    EXPECT_EQ(4112, vecCalls[0].cmd);
    EXPECT_EQ(1u, vecCalls[0].option);
    EXPECT_TRUE(vt::assertConds(strOut).empty());
}

TEST_F(KeyValCorrect, SendsEachDynamicRecordOnce)
{
    std::vector<KeyVal> vecKeyVal = {{2368, 1}, {49, 2}, {49, 7}};
    correct(vecKeyVal);
    std::vector<isp_sim::Call> vecCalls = corrections();
    ASSERT_EQ(2u, vecCalls.size());
    // Corrections go out in the order of the ISP's list, 49 before 2368, although the array holds
    // them the other way round. The second record of 49, with value 7, is not sent.
    EXPECT_EQ(49, vecCalls[0].cmd);
    EXPECT_EQ(2u, vecCalls[0].inWord(0));
    EXPECT_EQ(2368, vecCalls[1].cmd);
    EXPECT_EQ(1u, vecCalls[1].inWord(0));
}

TEST_F(KeyValCorrect, ZeroRecordsReadNothing)
{
    // A real record behind a count of 0: if the count were ignored, its 9 would become 3. Each of
    // the two listed commands is searched for in vain, hence two reports.
    KeyVal stOutside = {49, 9};
    int nResult = -1;
    std::string strOut = vt::captureStdout([&] { nResult = keyval_correct(&stOutside, 0); });
    EXPECT_EQ(0, nResult);
    EXPECT_EQ((KeyVal{49, 9}), stOutside);
    EXPECT_EQ(std::vector<std::string>(2, "-1 != index"), vt::assertConds(strOut));
    EXPECT_TRUE(corrections().empty());
}

TEST_F(KeyValCorrect, NullArrayIsReportedAndNotRead)
{
    int nResult = -1;
    // The count of 4 would invite reading, so the null check has to come first. Not even the
    // command list is requested, which the empty call log shows.
    std::string strOut = vt::captureStdout([&] { nResult = keyval_correct(nullptr, 4); });
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(std::vector<std::string>{"NULL != p_pKeyval"}, vt::assertConds(strOut));
    EXPECT_TRUE(isp_sim::callLog().empty());
}

struct FaultCase {
    const char* szName;
    int32_t nCmd;
    uint32_t nOption;
    std::vector<KeyVal> vecOut;
    // Has to match the asserted expression in keyval_correct character for character, since the
    // printed condition is compared as a whole.
    const char* szCond;
};

// Without the command list nothing can be corrected, so both records keep their values. When the
// correction of 49 alone fails, 49 keeps its 9 and 2368 still goes from 5 to 0.
const FaultCase kFaultCases[] = {
    {"CommandListFails",
     4112,
     1,
     {{49, 9}, {2368, 5}},
     "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))"},
    {"OneCorrectionFails",
     49,
     3,
     {{49, 9}, {2368, 0}},
     "SNS_SUCCESS == ia_ioctrl((ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM, "
     "&p_pKeyval[index].value)"},
};

class KeyValCorrectFaults : public KeyValCorrect, public testing::WithParamInterface<FaultCase> {};

TEST_P(KeyValCorrectFaults, AreReportedAndTheRestCorrected)
{
    const FaultCase& c = GetParam();
    // The fault is tied to one command and option, so in the second case the correction of 2368 is
    // not affected by the failure of 49.
    isp_sim::failOnce(c.nCmd, c.nOption, -1);
    std::vector<KeyVal> vecKeyVal = {{49, 9}, {2368, 5}};
    std::string strOut = correct(vecKeyVal);
    EXPECT_EQ(c.vecOut, vecKeyVal);
    EXPECT_EQ(std::vector<std::string>{c.szCond}, vt::assertConds(strOut));
}

INSTANTIATE_TEST_SUITE_P(Isp, KeyValCorrectFaults, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST_F(KeyValCorrect, CommandCountAbove16IsBounded)
{
    // The ISP claims 1000 commands while the profile defines one. The loop has to stop at the 16
    // slots of the list: one match and 15 misses.
    ASSERT_TRUE(isp_sim::loadProfileText("report_cmd_cnt 1000\ndynamic 49 3 0 1 2 3\n"));
    std::vector<KeyVal> vecKeyVal = {{49, 9}};
    std::string strOut = correct(vecKeyVal);
    EXPECT_EQ((std::vector<KeyVal>{{49, 3}}), vecKeyVal);
    // The ISP lists one command; the other 15 slots hold 0, which no record has.
    EXPECT_EQ(std::vector<std::string>(15, "-1 != index"), vt::assertConds(strOut));
}

TEST_F(KeyValCorrect, DebugLevel6ShowsEachPairBeforeAndAfter)
{
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/sign"));
    ASSERT_TRUE(vt::writeFile("/mnt/mtd/sign/Debug.sign", "6\n0\n"));
    // One value that changes and one that is already allowed: the pair is printed before and after
    // in both cases, (2368,1) twice unchanged.
    std::vector<KeyVal> vecKeyVal = {{49, 9}, {2368, 1}};
    std::string strOut = correct(vecKeyVal);
    EXPECT_NE(std::string::npos, strOut.find("[sensor dbg] file:SensorKeyVal.cpp fun:keyval_correct line:"));
    EXPECT_NE(std::string::npos, strOut.find("before correct: (49,9)\n\033[0m"));
    EXPECT_NE(std::string::npos, strOut.find("\033[0m\033[0mafter correct: (49,3)\n\033[0m"));
    EXPECT_NE(std::string::npos, strOut.find("before correct: (2368,1)\n\033[0m"));
    EXPECT_NE(std::string::npos, strOut.find("\033[0m\033[0mafter correct: (2368,1)\n\033[0m"));
}

}  // namespace
