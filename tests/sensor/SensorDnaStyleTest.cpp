// Adaptation of the style to the ISP's dynamic ranges and the factory
// parameter list built from it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "IspSim.h"
#include "SensorDnaStyle.h"
#include "StyleRules.h"
#include "StyleTestSupport.h"
#include "XmlTestSupport.h"

namespace {

// A test loads an ISP profile with useProfile and then calls adapted or factory. Both overwrite
// m_strOut with the text printed during their own call, so the reports of one call have to be
// checked before the next one is made.
class DnaStyle : public testing::Test {
protected:
    void SetUp() override { vt::clearDevice(); }

    // Returns void because a fatal gtest assertion can only stand in a function without a result.
    // On a profile that does not load, it leaves this helper alone: the calling test runs on,
    // already marked as failed.
    void useProfile(const char* p_szProfile)
    {
        std::string strError;
        ASSERT_TRUE(isp_sim::loadProfileText(p_szProfile, &strError)) << strError;
    }

    // getDnaStyle with the ISP's answer; the output goes to m_strOut.
    std::string adapted(const char* p_szStyle)
    {
        std::string strResult;
        int nResult = -1;
        m_strOut = vt::captureStdout([&] { nResult = getDnaStyle(p_szStyle, strResult); });
        EXPECT_EQ(0, nResult);
        return strResult;
    }

    // getFctData is not told how much room the array has, so records behind the room are filled
    // with a marker and compared afterwards. With a room of 100, records 100 to 107 must still
    // hold 0xdead and 0xbeef.
    std::vector<KeyVal> factory(const char* p_szStyle, size_t p_nRoom = SNS_FCT_KEYVAL_MAX)
    {
        std::vector<KeyVal> vecKeyVal(p_nRoom + 8, KeyVal{0xdead, 0xbeef});
        // The call gets a writable copy of the text. For an empty style &strStyle[0] is still
        // valid and points at the terminating NUL.
        std::string strStyle = p_szStyle;
        // A start value far above the default room, so a call that succeeds without setting the
        // count fails the check below.
        u32 nNum = 12345;
        int nResult = -1;
        m_strOut = vt::captureStdout([&] { nResult = getFctData(&strStyle[0], vecKeyVal.data(), &nNum); });
        EXPECT_EQ(0, nResult);
        for (size_t i = p_nRoom; i < vecKeyVal.size(); ++i)
            EXPECT_TRUE(vecKeyVal[i].key == 0xdead && vecKeyVal[i].value == 0xbeef) << "record " << i;
        EXPECT_LE(nNum, p_nRoom);
        // Cut to the room so that a wrong count, already reported above, cannot make resize append
        // zeroed records that look like results.
        vecKeyVal.resize(nNum <= p_nRoom ? nNum : p_nRoom);
        return vecKeyVal;
    }

    std::string m_strOut;
};

// In a profile, a "dynamic" line gives the command id, the ISP's default and then the allowed
// values. "dynamic 65 24 12 24" therefore means id 65, default 24, allowed 12 and 24.
struct AdaptCase {
    const char* szName;
    const char* szProfile;
    // Values may exceed 32 bits: 4294967299 is 2^32 + 3, and cut to 32 bits it would become the
    // allowed 3. The expected result is the default 1, so the number has to be judged before it is
    // narrowed.
    const char* szStyle;
    const char* szExpected;  // printed form of this document is the result
};

// In an element whose id is a dynamic command, choices outside the allowed values go, and its
// value stays if allowed, else becomes the ISP's default. With "dynamic 2368 0 0 1", a value of 2
// becomes 0 and the choice with index 2 disappears, while 0 and 1 remain. Without allowed values
// every choice goes and the default is set. An element nested inside a matching one is left alone,
// even if it has the same id.
const AdaptCase kAdaptCases[] = {
    {"NoDynamicCommands", "value 34 50\n",
     "<S><T key=\"a\"><P id=\"49\" value=\"3\"><I index=\"0\" /><I index=\"9\" /></P></T></S>",
     "<S><T key=\"a\"><P id=\"49\" value=\"3\"><I index=\"0\" /><I index=\"9\" /></P></T></S>"},
    {"NoItemsRemovesEveryChoice", "dynamic 49 5\n",
     "<S><P id=\"49\" value=\"3\"><I index=\"0\" /><I index=\"3\" /></P><P id=\"50\" value=\"1\"><I "
     "index=\"1\" /></P></S>",
     "<S><P id=\"49\" value=\"5\" /><P id=\"50\" value=\"1\"><I index=\"1\" /></P></S>"},
    {"StyleDefaultKeptWhenAllowed", "dynamic 2368 0 0 1 2\n",
     "<S><P id=\"2368\" value=\"2\"><I index=\"0\" /><I index=\"1\" /><I index=\"2\" /></P></S>",
     "<S><P id=\"2368\" value=\"2\"><I index=\"0\" /><I index=\"1\" /><I index=\"2\" /></P></S>"},
    {"IspDefaultWhenStyleDefaultNotAllowed", "dynamic 2368 0 0 1\n",
     "<S><P id=\"2368\" value=\"2\"><I index=\"0\" /><I index=\"1\" /><I index=\"2\" /></P></S>",
     "<S><P id=\"2368\" value=\"0\"><I index=\"0\" /><I index=\"1\" /></P></S>"},
    {"ElementWithoutValueGetsOne", "dynamic 65 24 12 24\n",
     "<S><P id=\"65\"><I index=\"12\" /><I index=\"24\" /><I index=\"36\" /></P></S>",
     "<S><P id=\"65\" value=\"24\"><I index=\"12\" /><I index=\"24\" /></P></S>"},
    {"EveryElementOfTheIdAdapted", "dynamic 49 1 0 1\n",
     "<S><T><P id=\"49\" value=\"1\"><I index=\"2\" /></P></T><T><P id=\"49\" value=\"0\"><I index=\"0\" "
     "/></P></T></S>",
     "<S><T><P id=\"49\" value=\"0\" /></T><T><P id=\"49\" value=\"0\"><I index=\"0\" /></P></T></S>"},
    {"ChildrenOfAMatchNotSearched", "dynamic 49 1 0 1\n",
     "<S><P id=\"49\" value=\"0\"><I index=\"0\"><P id=\"49\" value=\"7\"><I index=\"7\" /></P></I></P></S>",
     "<S><P id=\"49\" value=\"0\"><I index=\"0\"><P id=\"49\" value=\"7\"><I index=\"7\" /></P></I></P></S>"},
    {"TwoCommands", "dynamic 49 1 0 1\ndynamic 65 12 12 18\n",
     "<S><P id=\"65\" value=\"48\"><I index=\"12\" /><I index=\"48\" /></P><P id=\"49\" value=\"1\"><I "
     "index=\"1\" /><I index=\"5\" /></P></S>",
     "<S><P id=\"65\" value=\"12\"><I index=\"12\" /></P><P id=\"49\" value=\"1\"><I index=\"1\" /></P></S>"},
    {"StyleDefaultBeyond32BitsIsNotAllowed", "dynamic 49 1 0 1 2 3\n",
     "<S><P id=\"49\" value=\"4294967299\"><I index=\"1\" /><I index=\"3\" /></P></S>",
     "<S><P id=\"49\" value=\"1\"><I index=\"1\" /><I index=\"3\" /></P></S>"},
    {"EmptyStyle", "dynamic 49 1 0 1\n", "", ""},
};

// Takes the parameter through WithParamInterface, since TestWithParam would bring in testing::Test
// a second time beside the one DnaStyle already has.
class DnaStyleCases : public DnaStyle, public testing::WithParamInterface<AdaptCase> {};

TEST_P(DnaStyleCases, AdaptsTheStyleToTheRanges)
{
    const AdaptCase& c = GetParam();
    useProfile(c.szProfile);
    // The expected text goes through the same printer as the result, so the comparison does not
    // depend on how the table lays out its XML.
    EXPECT_EQ(vt::tinyPrinted(c.szExpected), adapted(c.szStyle));
}

INSTANTIATE_TEST_SUITE_P(Ranges, DnaStyleCases, testing::ValuesIn(kAdaptCases),
                         [](const testing::TestParamInfo<AdaptCase>& p_stInfo) {
                             // The case name becomes part of the test name, so it must be unique
                             // within its table and hold only letters, digits and underscores.
                             return p_stInfo.param.szName;
                         });

TEST_F(DnaStyle, PrintsTheIspsAnswerAtEveryLevel)
{
    useProfile("dynamic 2368 0 0 1\n");
    // The returned style is of no interest here, only what was printed. Both item lines show nVal
    // = 2, the value the style came with, although the element ends up with the default 0.
    adapted("<S><P id=\"2368\" value=\"2\"><I index=\"0\" /><I index=\"1\" /><I index=\"2\" /></P></S>");
    EXPECT_EQ("dnaCmdList.cmd_list[0] = param_dft(0)\n"
              "dnaCmdList.cmd_list[0] = dnaParamList.items_cnt(2)\n"
              " dnaParamList.item[0] = 0 nVal = 2 \n"
              " dnaParamList.item[1] = 1 nVal = 2 \n"
              "dnaCmdList.cmd_list[0] = param_dft(0)\n",
              m_strOut);
}

TEST_F(DnaStyle, AsksTheIspForTheListThenEachRange)
{
    useProfile("dynamic 49 1 0 1\ndynamic 65 12 12 18\n");
    // The style has no parameter at all, yet both ranges are fetched: the queries follow the ISP's
    // command list and not the ids found in the style. That makes one call for the list and two
    // for the ranges.
    adapted("<S />");
    std::vector<isp_sim::Call> vecCalls = isp_sim::callLog();
    // Fatal, because the checks below index into the log.
    ASSERT_EQ(3u, vecCalls.size());
    // The failure tests further down tie these numbers to names: failing 4112 with option 1
    // reports IA_CMD_DYNAMIC_PARAMS_CMDS_GET with IA_CMD_OPT_GET, and failing option 2 reports the
    // range query.
    EXPECT_EQ(4112, vecCalls[0].cmd);
    EXPECT_EQ(1u, vecCalls[0].option);
    EXPECT_EQ(49, vecCalls[1].cmd);
    EXPECT_EQ(2u, vecCalls[1].option);
    EXPECT_EQ(65, vecCalls[2].cmd);
    EXPECT_EQ(2u, vecCalls[2].option);
}

TEST_F(DnaStyle, ChildWithoutIndexFailsThatCommandOnly)
{
    useProfile("dynamic 49 1 0 1\ndynamic 65 12 12\n");
    // For 49 the choice 5 is removed, then Note has no index and the work on that command stops,
    // so choice 6 survives although it is not allowed. Removals made before the stop are kept.
    // Command 65 is then handled in full: 18 goes, and the value 0 becomes 12.
    std::string strOut = adapted("<S><P id=\"49\" value=\"0\"><I index=\"5\" /><Note /><I index=\"6\" /></P>"
                                 "<P id=\"65\" value=\"0\"><I index=\"12\" /><I index=\"18\" /></P></S>");
    EXPECT_EQ(vt::tinyPrinted("<S><P id=\"49\" value=\"0\"><Note /><I index=\"6\" /></P>"
                              "<P id=\"65\" value=\"12\"><I index=\"12\" /></P></S>"),
              strOut);
    EXPECT_EQ(
        std::vector<std::string>{
            "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)"},
        vt::assertConds(m_strOut));
}

// What the adaptation on a parsed document tells, command by command; the
// document it leaves is the one getDnaStyle hands on.
TEST_F(DnaStyle, AdaptationOfADocumentReportsWhatItDoes)
{
    // Turns each callback into one line of text, so a single comparison checks which callbacks
    // came, with what arguments and in what order.
    struct Told : DnaStyleReport {
        std::vector<std::string> vecTold;
        // Elements share tag names and ids, so they are told apart by the column where they start.
        // This works because the document is a single line: the first P follows the three
        // characters of <S> and is at column 4.
        static std::string at(const TiXmlElement* p) { return std::to_string(p->Column()); }
        void range(int p_nCmd, const int32_t* p_pAllowed, int p_nAllowed, int p_nDefault) override
        {
            std::string strAllowed;
            for (int i = 0; i < p_nAllowed; ++i)
                strAllowed += " " + std::to_string(p_pAllowed[i]);
            vecTold.push_back("range " + std::to_string(p_nCmd) + strAllowed + ", " +
                              std::to_string(p_nDefault));
        }
        void adapting(const TiXmlElement* p) override { vecTold.push_back("adapting " + at(p)); }
        void dropping(const TiXmlElement* p, const TiXmlElement* c) override
        {
            vecTold.push_back("dropping " + at(c) + " of " + at(p));
        }
        void adapted(const TiXmlElement* p) override { vecTold.push_back("adapted " + at(p)); }
        void unindexed(const TiXmlElement* p, const TiXmlElement* c) override
        {
            vecTold.push_back("unindexed " + at(c) + " of " + at(p));
        }
        void missed(const TiXmlElement* p) override { vecTold.push_back("missed " + at(p)); }
    } objTold;
    useProfile("dynamic 49 1 0 1\ndynamic 65 12 12 24\n");
    // For 49, the first element loses choice 5 and the second, without choices, is still visited.
    // For 65, the element at column 89 loses 36 and then meets Note, which has no index. That ends
    // the command, so the last element, at column 155, is only reported as missed.
    const char* const kDynamic = "<S><P id=\"49\" value=\"0\"><I index=\"5\" /><I index=\"1\" /></P>"
                                 "<T><P id=\"49\" value=\"1\" /></T>"
                                 "<P id=\"65\" value=\"36\"><I index=\"36\" /><Note /><I index=\"12\" /></P>"
                                 "<P id=\"65\" value=\"12\" /></S>";
    TiXmlDocument objDoc;
    ASSERT_TRUE(loadXmlText(objDoc, kDynamic, TIXML_ENCODING_UTF8));
    std::string strOut =
        vt::captureStdout([&] { adaptToIsp(objDoc.RootElement(), dynamicCommands(), &objTold); });
    EXPECT_EQ((std::vector<std::string>{"range 49 0 1, 1", "adapting 4", "dropping 25 of 4", "adapted 4",
                                        "adapting 62", "adapted 62", "range 65 12 24, 12", "adapting 89",
                                        "dropping 111 of 89", "unindexed 127 of 89", "missed 155"}),
              objTold.vecTold);
    // adapted runs the whole getDnaStyle on the untouched text and must give the same document as
    // the direct call. It also fills m_strOut, which the next check needs, so these two lines
    // cannot change places.
    EXPECT_EQ(adapted(kDynamic), printXmlText(objDoc));
    EXPECT_EQ(vt::assertConds(m_strOut), vt::assertConds(strOut));
}

TEST_F(DnaStyle, FailedCommandListIsReportedAndNothingAdapted)
{
    useProfile("dynamic 49 1 0 1\n");
    // Makes one call with command 4112 and option 1 return -1. The value 5 and choice 5 in the
    // style are outside the allowed 0 and 1, so any adaptation done in spite of the failure would
    // show in the result.
    isp_sim::failOnce(4112, 1, -1);
    const char* szStyle = "<S><P id=\"49\" value=\"5\"><I index=\"5\" /></P></S>";
    EXPECT_EQ(vt::tinyPrinted(szStyle), adapted(szStyle));
    EXPECT_EQ(
        std::vector<std::string>{
            "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))"},
        vt::assertConds(m_strOut));
    // Just the failed list query: without a list no range is asked for.
    EXPECT_EQ(1u, isp_sim::callLog().size());
}

TEST_F(DnaStyle, FailedRangeIsReportedAndAnEmptyRangeUsed)
{
    useProfile("dynamic 49 1 0 1\n");
    // After the failed query the adaptation still runs, with no allowed values and a default of 0.
    // Choice 1 is removed and the value 1 becomes 0, though the profile itself would allow both.
    isp_sim::failOnce(49, 2, -5);
    EXPECT_EQ(vt::tinyPrinted("<S><P id=\"49\" value=\"0\" /></S>"),
              adapted("<S><P id=\"49\" value=\"1\"><I index=\"1\" /></P></S>"));
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == ia_ioctrl((ia_cmd_e)dnaCmdList.cmd_list[i], "
                                       "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))"},
              vt::assertConds(m_strOut));
}

TEST_F(DnaStyle, UnparsableStyleIsReported)
{
    useProfile("value 34 50\n");
    // A style that cannot be parsed gives an empty result and a report, while getDnaStyle still
    // returns 0, which adapted checks.
    EXPECT_EQ("", adapted("not xml"));
    EXPECT_EQ(std::vector<std::string>{"objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"},
              vt::assertConds(m_strOut));
}

TEST_F(DnaStyle, StyleNestedTooDeepIsReportedAsUnparsable)
{
    useProfile("dynamic 49 1 0 1\n");
    std::string strStyle = "<S><P id=\"49\" value=\"1\" />";
    // TinyXML parses nested elements by recursion, so 100000 levels would take as many nested
    // calls. The whole style has to be refused: the result is empty even though the P in front of
    // the nesting is well formed.
    for (int i = 0; i < 100000; ++i)
        strStyle += "<a>";
    EXPECT_EQ("", adapted(strStyle.c_str()));
    EXPECT_EQ(std::vector<std::string>{"objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"},
              vt::assertConds(m_strOut));
}

// The expected number of range queries sent to the ISP, and of item lines printed for their
// answers.
struct CountCase {
    const char* szName;
    const char* szProfile;
    size_t nRangeQueries;
    size_t nItemLines;
};

// The report_ lines change only the count the ISP claims. A claimed 40 commands is cut to 16 and a
// claimed 1000 items to 64, and a negative count is taken as none. In the first case each of the
// 16 rounds prints two items, which makes 32 lines.
const CountCase kCountCases[] = {
    // The 15 unlisted commands fail their range query and reuse the record.
    {"CommandCountAbove16", "report_cmd_cnt 40\ndynamic 49 1 0 1\n", 16, 32},
    {"NegativeCommandCount", "report_cmd_cnt -3\ndynamic 49 1 0 1\n", 0, 0},
    {"ItemCountAbove64", "dynamic 49 1 0 1\nreport_items_cnt 49 1000\n", 1, 64},
    {"NegativeItemCount", "dynamic 49 1 0 1\nreport_items_cnt 49 -7\n", 1, 0},
};

class DnaStyleCounts : public DnaStyle, public testing::WithParamInterface<CountCase> {};

TEST_P(DnaStyleCounts, AreBoundedToTheRecords)
{
    const CountCase& c = GetParam();
    useProfile(c.szProfile);
    adapted("<S><P id=\"49\" value=\"1\"><I index=\"1\" /></P></S>");
    size_t nRanges = 0;
    // Range queries carry option 2. The query for the command list carries option 1 and is left
    // out.
    for (const isp_sim::Call& call : isp_sim::callLog())
        nRanges += call.option == 2 ? 1 : 0;
    EXPECT_EQ(c.nRangeQueries, nRanges);
    size_t nItemLines = 0;
    // Stepping one character past a hit keeps find from returning it again. The bracket in the
    // search text leaves out the items_cnt line, which is printed once for each command.
    for (size_t nPos = 0; (nPos = m_strOut.find(" dnaParamList.item[", nPos)) != std::string::npos; ++nPos)
        ++nItemLines;
    EXPECT_EQ(c.nItemLines, nItemLines);
}

INSTANTIATE_TEST_SUITE_P(Bounds, DnaStyleCounts, testing::ValuesIn(kCountCases),
                         [](const testing::TestParamInfo<CountCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

// No profile is needed, as the range is handed in by the caller. A null element counts as nothing
// to do and succeeds, while a null range is an error.
TEST(DoDnaStyle, NullElementAndNullRange)
{
    ia_dynamic_params_attr_st stAttr{};
    EXPECT_EQ(0, doDnaStyle(nullptr, 49, &stAttr));
    TiXmlElement objParam("P");
    // The id matches the command asked for, so the call cannot succeed merely because there was
    // nothing to adapt.
    objParam.SetAttribute("id", 49);
    EXPECT_EQ(-1, doDnaStyle(&objParam, 49, nullptr));
}

// The value goes from 3 to 7. The 9 is inside a matching element and is not looked at, and the
// last P has no value and so leaves the 7 in place.
TEST(GetDnaValbyCmdId, LastElementOfTheIdWins)
{
    TiXmlDocument objDoc;
    loadXmlText(
        objDoc,
        "<S><P id=\"49\" value=\"3\" /><T><P id=\"49\" value=\"7\"><P id=\"49\" value=\"9\" /></P></T>"
        "<P id=\"49\" /></S>",
        TIXML_ENCODING_UTF8);
    int nVal = -1;
    EXPECT_EQ(0, getDnaValbyCmdId(objDoc.RootElement(), 49, nVal));
    EXPECT_EQ(7, nVal);
    // An id that does not occur also returns 0 and leaves the variable alone. A caller can tell
    // "not found" only by the value it set beforehand.
    nVal = -1;
    EXPECT_EQ(0, getDnaValbyCmdId(objDoc.RootElement(), 50, nVal));
    EXPECT_EQ(-1, nVal);
}

TEST_F(DnaStyle, FactoryListInDocumentOrder)
{
    useProfile("dynamic 49 1 0 1\n");
    // An element comes before its children, hence 1, 2, 3 and then 4. Those lacking an id or a
    // value yield no record, with one exception: 49 is dynamic and is given a value by the
    // adaptation. Its missing value counts as 0, which the ISP allows, so it becomes 0 and not the
    // default 1. Numbers may have leading blanks, a sign and trailing text: " 8x" is 8 and "+9 "
    // is 9.
    std::vector<KeyVal> vecKeyVal = factory(
        "<S><T key=\"a\"><P id=\"8000\" value=\"0\" /><P id=\"1\" value=\"10\"><P id=\"2\" value=\"20\">"
        "<P id=\"3\" value=\"30\" /></P></P><P id=\"4\" value=\"40\" /></T>"
        "<T key=\"b\"><P id=\"5\" /><P value=\"6\" /><P id=\"49\"><I index=\"1\" /></P>"
        "<P id=\"7\" value=\"-1\" /><P id=\" 8x\" value=\"+9 \" /></T></S>");
    const std::vector<KeyVal> vecExpected = {{8000, 0}, {1, 10}, {2, 20},          {3, 30},
                                             {4, 40},   {49, 0}, {7, 0xffffffffu}, {8, 9}};
    EXPECT_EQ(vecExpected, vecKeyVal);
    EXPECT_TRUE(vt::assertConds(m_strOut).empty()) << m_strOut;
}

TEST_F(DnaStyle, FactoryNumbersBeyond32BitsAreReadAsOnTheCamera)
{
    useProfile("value 34 50\n");
    // Numbers out of range stop at the limits of a signed 32-bit integer and do not wrap.
    // 4294967330 is 2^32 + 34 but becomes 0x7fffffff, not 34, and -4294967297 becomes 0x80000000.
    // The value -2147483648 fits exactly and gives the same bits.
    std::vector<KeyVal> vecKeyVal = factory(
        "<S><P id=\"4294967330\" value=\"-4294967297\" /><P id=\"2147483648\" value=\"-2147483648\" /></S>");
    const std::vector<KeyVal> vecExpected = {{0x7fffffffu, 0x80000000u}, {0x7fffffffu, 0x80000000u}};
    EXPECT_EQ(vecExpected, vecKeyVal);
}

TEST_F(DnaStyle, FactoryListKeepsTheFirst100AndReportsOnce)
{
    useProfile("value 34 50\n");
    std::string strStyle = "<S><T key=\"many\">";
    // Ids 1000 to 1129 are offered and 1000 to 1099 kept. The 30 left over cause one report
    // together, not one each, and getFctData still returns 0.
    for (int i = 0; i < 130; ++i)
        strStyle += "<P id=\"" + std::to_string(1000 + i) + "\" value=\"" + std::to_string(i) + "\" />";
    strStyle += "</T></S>";
    std::vector<KeyVal> vecKeyVal = factory(strStyle.c_str());
    ASSERT_EQ(100u, vecKeyVal.size());
    for (u32 i = 0; i < 100; ++i)
        EXPECT_EQ((KeyVal{1000 + i, i}), vecKeyVal[i]);
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)"},
              vt::assertConds(m_strOut));
    EXPECT_NE(std::string::npos, m_strOut.find("p_pnKeyValNum(100)\n"));
}

// A saved style within every bound whose adaptation is not: each of its
// 1000 elements gains a value, 20 bytes more, and one already holding 32
// attributes gains a 33rd. The factory list is built from it all the same.
TEST_F(DnaStyle, FactoryListOfAStyleTheAdaptationTakesBeyondTheBounds)
{
    // A missing value counts as 0, which is not allowed here, so each element gets the default. As
    // an attribute, value="-2147483648" with its leading blank is 20 characters, the longest a
    // 32-bit default can make it.
    useProfile("dynamic 49 -2147483648 1\n");
    // The id and the attributes a1 to a31 make up the full 32, so the value added by the
    // adaptation is one too many.
    std::string strFull = "<P id=\"49\"";
    for (int i = 1; i < SNS_XML_ATTRIBUTES_MAX; ++i)
        strFull += " a" + std::to_string(i) + "=\"\"";
    std::string strStyle = "<S><T>" + strFull + " />";
    for (int t = 0; t < 4; ++t) {
        strStyle += t == 0 ? "" : "<T>";
        // The first group already holds the full element, so it gets 249 more and the other three
        // 250 each: 1000 in all.
        for (int p = t == 0 ? 1 : 0; p < 250; ++p)
            strStyle += "<P id=\"49\" f=\"" + std::string(95, 'f') + "\" />";
        strStyle += "</T>";
    }
    strStyle = vt::tinyPrinted(strStyle + "</S>");
    // These two checks secure the premise: the style itself is within the bounds, and its adapted
    // text is longer than SNS_XML_TEXT_MAX. Without them the test could pass without reaching the
    // case it is for.
    ASSERT_TRUE(xmlTextFits(strStyle.c_str(), TIXML_ENCODING_UTF8)) << strStyle.size();
    ASSERT_GT(adapted(strStyle.c_str()).size(), static_cast<size_t>(SNS_XML_TEXT_MAX));

    std::vector<KeyVal> vecKeyVal = factory(strStyle.c_str());
    EXPECT_EQ(std::vector<KeyVal>(100, KeyVal{49, 0x80000000u}), vecKeyVal);
    EXPECT_EQ(std::vector<std::string>{"SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)"},
              vt::assertConds(m_strOut))
        << "only the full list";
}

TEST_F(DnaStyle, ExactlyFullListIsNotReported)
{
    useProfile("value 34 50\n");
    std::string strStyle = "<S>";
    for (int i = 0; i < 100; ++i)
        strStyle += "<P id=\"" + std::to_string(i) + "\" value=\"1\" />";
    // An element that is no parameter follows the hundredth record. A report is due only when
    // another record finds no room, not when the list has just become full.
    strStyle += "<Note /></S>";
    EXPECT_EQ(100u, factory(strStyle.c_str()).size());
    EXPECT_TRUE(vt::assertConds(m_strOut).empty()) << m_strOut;
}

TEST_F(DnaStyle, EmptyStyleGivesNoRecords)
{
    useProfile("value 34 50\n");
    EXPECT_TRUE(factory("").empty());
    // Two reports, because the empty text is parsed twice: first as the style, then as the adapted
    // style, which is empty as well.
    EXPECT_EQ((std::vector<std::string>{"objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)",
                                        "objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8)"}),
              vt::assertConds(m_strOut));
}

TEST(Style2KeyVal, FillsAtMost100RecordsByDefault)
{
    std::string strStyle = "<S>";
    for (int i = 0; i < 101; ++i)
        strStyle += "<P id=\"" + std::to_string(i) + "\" value=\"" + std::to_string(i) + "\" />";
    strStyle += "</S>";
    TiXmlDocument objDoc;
    loadXmlText(objDoc, strStyle.c_str(), TIXML_ENCODING_UTF8);
    // One record more than the default limit, filled with a marker, shows that the hundredth is
    // written and the one behind it is not. Unlike getFctData, style2KeyVal returns -1 when it has
    // to leave records out, but the count and the records kept are valid.
    std::vector<KeyVal> vecKeyVal(101, KeyVal{77, 77});
    u32 nNum = 0;
    EXPECT_EQ(-1, style2KeyVal(objDoc.RootElement(), vecKeyVal.data(), &nNum));
    EXPECT_EQ(100u, nNum);
    EXPECT_EQ((KeyVal{99, 99}), vecKeyVal[99]);
    EXPECT_EQ((KeyVal{77, 77}), vecKeyVal[100]);
}

TEST(Style2KeyVal, SmallerArrayIsNotOverrun)
{
    TiXmlDocument objDoc;
    loadXmlText(objDoc,
                "<S><P id=\"1\" value=\"1\" /><P id=\"2\" value=\"2\" /><P id=\"3\" value=\"3\" /></S>",
                TIXML_ENCODING_UTF8);
    // The call is told of two records only. The third guards the memory behind them.
    KeyVal arrKeyVal[3] = {{0, 0}, {0, 0}, {77, 77}};
    u32 nNum = 0;
    EXPECT_EQ(-1, style2KeyVal(objDoc.RootElement(), arrKeyVal, &nNum, 2));
    EXPECT_EQ(2u, nNum);
    EXPECT_EQ((KeyVal{2, 2}), arrKeyVal[1]);
    EXPECT_EQ((KeyVal{77, 77}), arrKeyVal[2]);
}

}  // namespace
