// Style merge: rule group selection by the detail fields, the three tab
// operations, and the merged text as TinyXML prints it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "SensorStyle.h"
#include "StyleTestSupport.h"

namespace {

const char* const kStyle = "<Style>"
                           "<Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
                           "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab>"
                           "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab>"
                           "</Style>";

const char* const kWithoutWdr = "<Style>"
                                "<Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
                                "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab>"
                                "</Style>";

const char* const kDeleteWdrIfSensorABC = "<G sensor=\"A,B,C\"><Delete tab_key=\"wdr\" /></G>";

struct MergeResult {
    std::string strStyle;
    std::string strOut;
};

MergeResult merge(const char* p_szDetail, const char* p_szStyle, const char* p_szDiversity)
{
    ModuleConfig stConfig;
    memset(&stConfig, 0, sizeof(stConfig));
    strncpy(stConfig.detail, p_szDetail, sizeof(stConfig.detail) - 1);
    char* szStyle = strdup(p_szStyle);
    std::string strDiversity = p_szDiversity;
    MergeResult stResult;
    int nResult = -1;
    stResult.strOut = vt::captureStdout([&] { nResult = mergeStyle(&stConfig, &szStyle, &strDiversity[0]); });
    EXPECT_EQ(0, nResult);
    stResult.strStyle = szStyle != nullptr ? szStyle : "(null)";
    free(szStyle);
    return stResult;
}

class StyleMerge : public testing::Test {
protected:
    void SetUp() override { vt::clearDevice(); }
};

struct MergeCase {
    const char* szName;
    const char* szDetail;
    const char* szDiversity;
    const char* szExpected;  // printed form of this document is the result
};

const MergeCase kMergeCases[] = {
    {"ValueListedAmongOthers", "sensor=B)", kDeleteWdrIfSensorABC, kWithoutWdr},
    {"ValueInsideLongerValue", "sensor=B)", "<G sensor=\"AB\"><Delete tab_key=\"wdr\" /></G>", kWithoutWdr},
    {"EmptyFieldValueMatchesAll", "lens=Z4X)sensor=)", "<G sensor=\"X\"><Delete tab_key=\"wdr\" /></G>",
     kWithoutWdr},
    {"FieldNotInDetail", "lens=B)", kDeleteWdrIfSensorABC, kStyle},
    {"ValueNotListed", "sensor=D)", kDeleteWdrIfSensorABC, kStyle},
    {"NoClosingParenthesis", "sensor=B", kDeleteWdrIfSensorABC, kStyle},
    {"LaterGroupMatches", "sensor=B)",
     "<G sensor=\"X\"><Delete tab_key=\"scheme\" /></G>"
     "<G sensor=\"B\"><Delete tab_key=\"wdr\" /></G>",
     kWithoutWdr},
    {"OnlySecondConditionHoldsAppliedOnce", "sensor=A)lens=Z4X)",
     "<G sensor=\"X\" lens=\"Z4X\"><AddAfter tab_key=\"image\"><Tab key=\"new\" /></AddAfter></G>",
     "<Style><Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
     "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab><Tab key=\"new\" />"
     "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab></Style>"},
    {"BothConditionsHoldAppliedOnce", "sensor=A)lens=Z4X)",
     "<G sensor=\"A\" lens=\"Z4X\"><AddAfter tab_key=\"image\"><Tab key=\"new\" /></AddAfter></G>",
     "<Style><Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
     "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab><Tab key=\"new\" />"
     "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab></Style>"},
    {"AddAfterGoesBeforeTheNextTab", "sensor=A)",
     "<G sensor=\"A\"><AddAfter tab_key=\"scheme\"><Tab key=\"new\"><Param id=\"1\" value=\"2\" /></Tab>"
     "<Tab key=\"ignored\" /></AddAfter></G>",
     "<Style><Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
     "<Tab key=\"new\"><Param id=\"1\" value=\"2\" /></Tab>"
     "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab>"
     "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab></Style>"},
    {"AddAfterTheLastTab", "sensor=A)",
     "<G sensor=\"A\"><AddAfter tab_key=\"wdr\"><Tab key=\"new\" /></AddAfter></G>",
     "<Style><Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
     "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab>"
     "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab><Tab key=\"new\" /></Style>"},
    {"OperationsInDocumentOrder", "sensor=A)",
     "<G sensor=\"A\"><AddAfter tab_key=\"scheme\"><Tab key=\"new\" /></AddAfter>"
     "<Modify tab_key=\"new\"><Tab key=\"newer\" /></Modify><Delete tab_key=\"image\" /></G>",
     "<Style><Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab><Tab key=\"newer\" />"
     "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab></Style>"},
    {"DeleteOfAnAbsentKey", "sensor=A)", "<G sensor=\"A\"><Delete tab_key=\"lens\" /></G>", kStyle},
    {"KeyComparedExactly", "sensor=A)",
     "<G sensor=\"A\"><Delete tab_key=\"WDR\" /><Delete tab_key=\"wd\" /></G>", kStyle},
    {"UnknownOperation", "sensor=A)",
     "<G sensor=\"A\"><Rename tab_key=\"wdr\"><Tab key=\"x\" /></Rename></G>", kStyle},
    {"OperationWithoutTabKey", "sensor=A)", "<G sensor=\"A\"><Delete key=\"wdr\" /></G>", kStyle},
    {"ModifyWithoutChild", "sensor=A)", "<G sensor=\"A\"><Modify tab_key=\"wdr\" /></G>", kStyle},
    {"AddAfterWithoutChild", "sensor=A)", "<G sensor=\"A\"><AddAfter tab_key=\"wdr\">text</AddAfter></G>",
     kStyle},
    {"LongDetailValueComparedCut", "sensor=IMX327ABCDEF)",
     "<G sensor=\"IMX327ABC\"><Delete tab_key=\"wdr\" /></G>", kWithoutWdr},
};

class StyleMergeCases : public StyleMerge, public testing::WithParamInterface<MergeCase> {};

TEST_P(StyleMergeCases, GivesThePrintedMergedDocument)
{
    const MergeCase& c = GetParam();
    MergeResult r = merge(c.szDetail, kStyle, c.szDiversity);
    EXPECT_EQ(vt::tinyPrinted(c.szExpected), r.strStyle);
    EXPECT_TRUE(vt::assertConds(r.strOut).empty()) << r.strOut;
    EXPECT_EQ(r.strStyle, vt::readFile("/tmp/merge_style.xml"));
}

INSTANTIATE_TEST_SUITE_P(Rules, StyleMergeCases, testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase>& info) { return info.param.szName; });

TEST_F(StyleMerge, ModifyReplacesTheFirstTabOfTheKeyInPlace)
{
    const char* szStyle = "<Style><Tab key=\"scheme\" /><Tab key=\"image\" n=\"1\" /><Tab key=\"wdr\" />"
                          "<Tab key=\"image\" n=\"2\" /></Style>";
    MergeResult r = merge("sensor=A)", szStyle,
                          "<G sensor=\"A\"><Modify tab_key=\"image\"><Tab key=\"image\" n=\"new\">"
                          "<Param id=\"34\" value=\"60\" /></Tab></Modify></G>");
    EXPECT_EQ(vt::tinyPrinted("<Style><Tab key=\"scheme\" /><Tab key=\"image\" n=\"new\">"
                              "<Param id=\"34\" value=\"60\" /></Tab><Tab key=\"wdr\" />"
                              "<Tab key=\"image\" n=\"2\" /></Style>"),
              r.strStyle);
}

TEST_F(StyleMerge, TabsWithoutKeyAreSkipped)
{
    MergeResult r = merge("sensor=A)", "<Style><Tab /><Tab name=\"x\" /><Tab key=\"image\" /></Style>",
                          "<G sensor=\"A\"><Delete tab_key=\"image\" /></G>");
    EXPECT_EQ(vt::tinyPrinted("<Style><Tab /><Tab name=\"x\" /></Style>"), r.strStyle);
}

TEST_F(StyleMerge, TextIsTinyXmlsPrintedFormWhenNoRuleMatches)
{
    MergeResult r = merge("sensor=D)",
                          "<?xml version=\"1.0\" ?><Style><Tab key=\"a\"><P id=\"1\"\n"
                          "   value=\"2\"/></Tab><!-- note --></Style>",
                          kDeleteWdrIfSensorABC);
    EXPECT_EQ("<?xml version=\"1.0\" ?>\n"
              "<Style>\n"
              "    <Tab key=\"a\">\n"
              "        <P id=\"1\" value=\"2\" />\n"
              "    </Tab>\n"
              "    <!-- note -->\n"
              "</Style>\n",
              r.strStyle);
}

TEST_F(StyleMerge, MatchingGroupWithoutOperationsIsReported)
{
    MergeResult r =
        merge("sensor=A)", kStyle, "<G sensor=\"A\" /><G sensor=\"A\"><Delete tab_key=\"wdr\" /></G>");
    EXPECT_EQ(std::vector<std::string>{"NULL != (node_second = node_first->FirstChildElement())"},
              vt::assertConds(r.strOut));
    EXPECT_EQ(vt::tinyPrinted(kWithoutWdr), r.strStyle);
}

// p_nLevels elements, each inside the one before.
std::string nested(int p_nLevels, const std::string& p_strInside = "")
{
    std::string strText;
    for (int i = 0; i < p_nLevels; ++i)
        strText += "<a>";
    strText += p_strInside;
    for (int i = 0; i < p_nLevels; ++i)
        strText += "</a>";
    return strText;
}

// Texts TinyXML is never handed: one that would print to 400 MB, one that
// would overflow its parser's stack, one beyond the size limit.
const std::string kTenThousandLevels = nested(10000);
const std::string kHundredThousandLevels = nested(100000);
const std::string kStyleTooLarge = std::string(kStyle) + "<!--" + std::string(SNS_XML_TEXT_MAX, '-') + "-->";
const std::string kDiversityTooDeep = "<G sensor=\"B\"><Delete tab_key=\"wdr\" />" + nested(10000) + "</G>";

struct ReportCase {
    const char* szName;
    const char* szStyle;
    const char* szDiversity;
    std::vector<std::string> vecConds;
    const char* szExpected;
};

const ReportCase kReportCases[] = {
    {"EmptyDiversity",
     kStyle,
     "",
     {"doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)",
      "NULL != (node_first = doc_style_div.RootElement())"},
     kStyle},
    {"BrokenDiversity",
     kStyle,
     "<G sensor=\"B\"><Delete tab_key=\"wdr\" /></G><G",
     {"doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)"},
     kWithoutWdr},
    {"EmptyStyle",
     "",
     kDeleteWdrIfSensorABC,
     {"doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
      "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
      "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"},
     ""},
    {"StyleWithoutTabs",
     "<Style />",
     kDeleteWdrIfSensorABC,
     {"NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"},
     "<Style />"},
    {"StyleNestedTooDeep",
     kTenThousandLevels.c_str(),
     kDeleteWdrIfSensorABC,
     {"doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
      "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
      "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"},
     ""},
    {"StyleDeeperThanTheParsersStack",
     kHundredThousandLevels.c_str(),
     kDeleteWdrIfSensorABC,
     {"doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
      "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
      "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"},
     ""},
    {"StyleTooLarge",
     kStyleTooLarge.c_str(),
     kDeleteWdrIfSensorABC,
     {"doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)",
      "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())",
      "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"},
     ""},
    {"DiversityNestedTooDeep",
     kStyle,
     kDiversityTooDeep.c_str(),
     {"doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)",
      "NULL != (node_first = doc_style_div.RootElement())"},
     kStyle},
    {"BrokenStyleGoesOnWithWhatWasParsed",
     "<Style><Tab key=\"wdr\" /><Tab key=\"x\" /><Tab",
     "<G sensor=\"X\" />",
     {"doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)"},
     "<Style><Tab key=\"wdr\" /><Tab key=\"x\" /><Tab /></Style>"},
};

class StyleMergeReports : public StyleMerge, public testing::WithParamInterface<ReportCase> {};

TEST_P(StyleMergeReports, AreReportedAndTheMergeGoesOn)
{
    const ReportCase& c = GetParam();
    MergeResult r = merge("sensor=B)", c.szStyle, c.szDiversity);
    EXPECT_EQ(c.vecConds, vt::assertConds(r.strOut)) << r.strOut;
    EXPECT_EQ(*c.szExpected ? vt::tinyPrinted(c.szExpected) : std::string(), r.strStyle);
}

INSTANTIATE_TEST_SUITE_P(Faults, StyleMergeReports, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& info) { return info.param.szName; });

TEST_F(StyleMerge, StyleAtTheDepthLimitIsMerged)
{
    const std::string strDeepTab = "<Tab key=\"deep\">" + nested(SNS_XML_DEPTH_MAX - 2) + "</Tab>";
    const std::string strStyle = "<Style>" + strDeepTab + "<Tab key=\"wdr\" /></Style>";
    MergeResult r = merge("sensor=B)", strStyle.c_str(), kDeleteWdrIfSensorABC);
    EXPECT_EQ(vt::tinyPrinted("<Style>" + strDeepTab + "</Style>"), r.strStyle);
    EXPECT_TRUE(vt::assertConds(r.strOut).empty()) << r.strOut;
}

TEST_F(StyleMerge, MergedTextIsPrintedOnlyAtLevelSeven)
{
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/sign"));
    const std::string strPrinted = "\033[0m\033[35m[sensor info]";
    for (const char* szLevel : {"6\n", "7\n"}) {
        ASSERT_TRUE(vt::writeFile("/mnt/mtd/sign/Debug.sign", szLevel));
        MergeResult r = merge("sensor=B)", kStyle, kDeleteWdrIfSensorABC);
        size_t nAt = r.strOut.find(strPrinted);
        EXPECT_EQ(szLevel[0] == '7', nAt != std::string::npos) << szLevel;
        if (nAt != std::string::npos) {
            EXPECT_NE(std::string::npos, r.strOut.find(r.strStyle + "\n\033[0m", nAt));
        }
    }
}

TEST_F(StyleMerge, UnwritableMergeFileLeavesAnEmptyText)
{
    ASSERT_TRUE(vt::makeDirs("/tmp/merge_style.xml"));  // a folder where the file should be
    MergeResult r = merge("sensor=B)", kStyle, kDeleteWdrIfSensorABC);
    EXPECT_EQ("", r.strStyle);
    std::vector<std::string> vecConds = vt::assertConds(r.strOut);
    ASSERT_FALSE(vecConds.empty());
    EXPECT_EQ("loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0", vecConds.back());
}

TEST(UpdateStyleTab, DocumentWithoutRootIsReportedNotDereferenced)
{
    TiXmlDocument objDoc;
    TiXmlElement objTab("Tab");
    int nResult = -1;
    std::string strOut =
        vt::captureStdout([&] { nResult = updateStyleTab(&objDoc, "Modify", "a", &objTab); });
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(std::vector<std::string>{"NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"},
              vt::assertConds(strOut));
    EXPECT_EQ(nullptr, objDoc.RootElement());
}

TEST(UpdateStyleTab, NullArgumentsLeaveTheDocumentAlone)
{
    TiXmlDocument objDoc;
    loadXmlText(objDoc, kStyle, TIXML_ENCODING_UTF8);
    const std::string strBefore = printXmlText(objDoc);
    TiXmlElement objTab("Tab");
    EXPECT_EQ(0, updateStyleTab(&objDoc, "Delete", nullptr, nullptr));
    EXPECT_EQ(0, updateStyleTab(&objDoc, nullptr, "wdr", &objTab));
    EXPECT_EQ(0, updateStyleTab(&objDoc, "Modify", "wdr", nullptr));
    EXPECT_EQ(0, updateStyleTab(&objDoc, "AddAfter", "wdr", nullptr));
    EXPECT_EQ(strBefore, printXmlText(objDoc));
}

}  // namespace
