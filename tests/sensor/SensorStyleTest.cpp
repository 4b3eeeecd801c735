// Style merge: rule group selection by the detail fields, the three tab
// operations, the merged text as TinyXML prints it, the bounds a merge
// keeps, and the merge file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "MergeStyleText.h"
#include "SensorStyle.h"
#include "StyleRules.h"
#include "StyleTestSupport.h"
#include "XmlTestSupport.h"

namespace {

// Three tabs with distinct keys, so a case can act on the first, the middle or the last one. Most
// tables below merge into this text; kWithoutWdr repeats it without the last tab and has to change
// along with it, since cases that delete "wdr" expect exactly that document.
const char* const kStyle = "<Style>"
                           "<Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
                           "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab>"
                           "<Tab key=\"wdr\"><Param id=\"2368\" value=\"0\" /></Tab>"
                           "</Style>";

const char* const kWithoutWdr = "<Style>"
                                "<Tab key=\"scheme\"><Param id=\"8000\" value=\"0\" /></Tab>"
                                "<Tab key=\"image\"><Param id=\"34\" value=\"50\" /></Tab>"
                                "</Style>";

// Lists three values, so one group serves both outcomes: a detail of "sensor=B)" selects it, while
// "sensor=D)" or a detail with no sensor field leaves the style as it was.
const char* const kDeleteWdrIfSensorABC = "<G sensor=\"A,B,C\"><Delete tab_key=\"wdr\" /></G>";

struct MergeResult {
    std::string strStyle;
    std::string strOut;
};

// Runs one merge and returns its text together with what it printed, where the reported conditions
// are found. A result without text becomes "(null)", so a case that expects an empty text fails
// when there is none at all. The status is checked with EXPECT because the ASSERT macros need a
// function that returns void.
MergeResult merge(const char* p_szDetail, const char* p_szStyle, const char* p_szDiversity)
{
    MergeResult stResult;
    vt::MergedStyle stMerged;
    stResult.strOut =
        vt::captureStdout([&] { stMerged = vt::mergeStyleText(p_szDetail, p_szStyle, p_szDiversity); });
    EXPECT_EQ(0, stMerged.nResult);
    stResult.strStyle = stMerged.bText ? stMerged.strText : "(null)";
    return stResult;
}

class StyleMerge : public testing::Test {
protected:
    void SetUp() override { vt::clearDevice(); }
};

// szDetail is a run of fields, each a name, an equals sign, a value and a closing parenthesis,
// such as "sensor=A)lens=Z4X)". szName becomes part of the test's name, so it has to be unique in
// the table and made of letters, digits or underscores.
struct MergeCase {
    const char* szName;
    const char* szDetail;
    const char* szDiversity;
    const char* szExpected;  // printed form of this document is the result
};

// A condition holds when the detail's value occurs inside the rule's value: "B" is found in
// "A,B,C" but also in "AB", and an empty value is found in "X". One holding condition selects the
// group, and two still apply it once, adding a single "new" tab. The 12 characters of
// "S2MXYZABCDEF" could not occur in the 9 of "S2MXYZABC", so that match shows the detail value is
// cut before it is compared. AddAfter inserts the first child alone; the tab keyed "ignored" does
// not appear.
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
    {"LongDetailValueComparedCut", "sensor=S2MXYZABCDEF)",
     "<G sensor=\"S2MXYZABC\"><Delete tab_key=\"wdr\" /></G>", kWithoutWdr},
};

class StyleMergeCases : public StyleMerge, public testing::WithParamInterface<MergeCase> {};

// Every case merges into kStyle, so the table varies only the detail and the rules. Operations
// that cannot be carried out, such as an unknown name or a missing child, have to pass without a
// reported condition as well as without a change.
TEST_P(StyleMergeCases, GivesThePrintedMergedDocument)
{
    const MergeCase& c = GetParam();
    MergeResult r = merge(c.szDetail, kStyle, c.szDiversity);
    EXPECT_EQ(vt::tinyPrinted(c.szExpected), r.strStyle);
    EXPECT_TRUE(vt::assertConds(r.strOut).empty()) << r.strOut;
    // The merge leaves its text in this file too, and the two have to agree byte for byte.
    EXPECT_EQ(r.strStyle, vt::readFile("/tmp/merge_style.xml"));
}

// The lambda replaces the default index in the test's name, giving for example
// Rules/StyleMergeCases.GivesThePrintedMergedDocument/ValueListedAmongOthers, which can be used as
// a filter.
INSTANTIATE_TEST_SUITE_P(Rules, StyleMergeCases, testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST_F(StyleMerge, ModifyReplacesTheFirstTabOfTheKeyInPlace)
{
    // Two tabs share the key "image". The first gives way to the new tab at the same position,
    // before "wdr", and the one with n="2" stays, so an operation stops at its first match.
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
    // The search for "image" has to get past two tabs that have no key attribute to compare. Both
    // remain in the result, which shows that a missing key counts as no match and does not end the
    // search.
    MergeResult r = merge("sensor=A)", "<Style><Tab /><Tab name=\"x\" /><Tab key=\"image\" /></Style>",
                          "<G sensor=\"A\"><Delete tab_key=\"image\" /></G>");
    EXPECT_EQ(vt::tinyPrinted("<Style><Tab /><Tab name=\"x\" /></Style>"), r.strStyle);
}

TEST_F(StyleMerge, TextIsTinyXmlsPrintedFormWhenNoRuleMatches)
{
    // No group matches "D", so every difference between input and output comes from printing: the
    // line break between attributes becomes one space, children are indented by four, and the
    // declaration and the comment survive. The expected text is spelled out here instead of coming
    // from tinyPrinted, which the other tests rely on.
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
    // The first group matches but has no child element, which is reported once. The loop then goes
    // on to the second group, whose Delete still removes "wdr".
    EXPECT_EQ(std::vector<std::string>{"NULL != (node_second = node_first->FirstChildElement())"},
              vt::assertConds(r.strOut));
    EXPECT_EQ(vt::tinyPrinted(kWithoutWdr), r.strStyle);
}

// p_nLevels elements, each inside the one before.
std::string nested(int p_nLevels, const std::string& p_strInside = "")
{
    // For example, nested(2, "x") gives "<a><a>x</a></a>".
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
// The comment's dashes alone reach SNS_XML_TEXT_MAX, so together with kStyle the text is over the
// limit whatever that constant is set to.
const std::string kStyleTooLarge = std::string(kStyle) + "<!--" + std::string(SNS_XML_TEXT_MAX, '-') + "-->";
// The Delete in front would match "sensor=B)". The case that uses this text expects an unchanged
// style, which shows that a text nested too deep is refused whole and not used up to the point
// where it goes too deep.
const std::string kDiversityTooDeep = "<G sensor=\"B\"><Delete tab_key=\"wdr\" />" + nested(10000) + "</G>";

// vecConds holds the text of each failed condition in the order it is printed; the comparison is
// on the whole vector, so a missing, additional or reordered report fails the case. An empty
// szExpected stands for an empty result text.
struct ReportCase {
    const char* szName;
    const char* szStyle;
    const char* szDiversity;
    std::vector<std::string> vecConds;
    const char* szExpected;
};

// How far a fault reaches depends on what was parsed. An empty rule text has no root, so a second
// condition follows the failed load; the broken one still has its first group, and that group's
// Delete is carried out. A style that yields nothing gives three reports, the last because the
// merge file is empty. The table keeps pointers from c_str(), so the strings above have to be
// defined before it in this file and stay unchanged.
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
    // An empty expectation is not passed through tinyPrinted, as there is no document to print.
    EXPECT_EQ(*c.szExpected ? vt::tinyPrinted(c.szExpected) : std::string(), r.strStyle);
}

INSTANTIATE_TEST_SUITE_P(Faults, StyleMergeReports, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST_F(StyleMerge, StyleAtTheDepthLimitIsMerged)
{
    // Style and Tab take up two levels, so the nested elements bring the depth to exactly
    // SNS_XML_DEPTH_MAX. The tab has to come through the merge whole, while "wdr" beside it is
    // deleted.
    const std::string strDeepTab = "<Tab key=\"deep\">" + nested(SNS_XML_DEPTH_MAX - 2) + "</Tab>";
    const std::string strStyle = "<Style>" + strDeepTab + "<Tab key=\"wdr\" /></Style>";
    MergeResult r = merge("sensor=B)", strStyle.c_str(), kDeleteWdrIfSensorABC);
    EXPECT_EQ(vt::tinyPrinted("<Style>" + strDeepTab + "</Style>"), r.strStyle);
    EXPECT_TRUE(vt::assertConds(r.strOut).empty()) << r.strOut;
}

TEST_F(StyleMerge, MergedTextIsPrintedOnlyAtLevelSeven)
{
    ASSERT_TRUE(vt::makeDirs("/mnt/mtd/sign"));
    // Colour sequences and the label that open the debug print. The merged text, a line break and
    // the reset sequence have to follow somewhere after it.
    const std::string strPrinted = "\033[0m\033[35m[sensor info]";
    for (const char* szLevel : {"6\n", "7\n"}) {
        // Both levels run in one process, so the second merge has to notice that the file has
        // changed from 6 to 7; a level remembered from the first merge would fail the test.
        ASSERT_TRUE(vt::writeFile("/mnt/mtd/sign/Debug.sign", szLevel));
        MergeResult r = merge("sensor=B)", kStyle, kDeleteWdrIfSensorABC);
        size_t nAt = r.strOut.find(strPrinted);
        // Checks both directions at once: the label must be there at 7 and must be absent at 6.
        EXPECT_EQ(szLevel[0] == '7', nAt != std::string::npos) << szLevel;
        if (nAt != std::string::npos) {
            EXPECT_NE(std::string::npos, r.strOut.find(r.strStyle + "\n\033[0m", nAt));
        }
    }
}

std::string repeat(int p_nCount, const std::string& p_strPiece)
{
    std::string strText;
    for (int i = 0; i < p_nCount; ++i)
        strText += p_strPiece;
    return strText;
}

// Keys are numbered from p_nFirst: tabs(1, 255) gives "t1" to "t255", which is tabs(0, 256)
// without its first tab.
std::string tabs(int p_nFirst, int p_nCount)
{
    std::string strText;
    for (int i = p_nFirst; i < p_nFirst + p_nCount; ++i)
        strText += "<Tab key=\"t" + std::to_string(i) + "\" />";
    return strText;
}

// These conditions are compared as text with what the merge prints, so rewording the checked
// expression in the merge means changing the string here as well.
const char* const kMergeCond = "checkXmlText(strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits()).fits()";
const char* const kRulesCond =
    "stRules.nConditions <= SNS_STYLE_CONDITIONS_MAX && stRules.nOperations <= SNS_STYLE_OPERATIONS_MAX";

// Two tabs of 70,000 bytes each: each file fits, their merge does not.
const std::string kWideStyle = "<Style><Tab key=\"a\" v=\"" + std::string(70000, 'x') + "\" /></Style>";
// With the 70,000 bytes of the first tab this makes more than 140,000, over the 131,072 named in
// the report, while each text alone stays below it.
const std::string kWideTab = "<Tab key=\"b\" v=\"" + std::string(70000, 'y') + "\" />";
const std::string kAddWideTab = "<G sensor=\"B\"><AddAfter tab_key=\"a\">" + kWideTab + "</AddAfter></G>";
const std::string kWideMerged =
    "<Style><Tab key=\"a\" v=\"" + std::string(70000, 'x') + "\" />" + kWideTab + "</Style>";
// 256 tabs, one AddAfter away from too many nodes in the root.
const std::string kFullStyle = "<Style>" + tabs(0, 256) + "</Style>";
// One tab slipped in behind "t0" makes 257 children: "t0", "n" and "t1" to "t255". The limit is
// 256.
const std::string kFullMerged = "<Style><Tab key=\"t0\" /><Tab key=\"n\" />" + tabs(1, 255) + "</Style>";
// A quote in every byte: 30,000 bytes as a file, six times that saved.
const std::string kQuotedStyle = "<Style><Tab key=\"a\" v=\"" + std::string(30000, '\'') + "\" /></Style>";

// All operations but the last look for a key that no tab has, and the last one deletes "wdr". At
// the limit, a result without "wdr" therefore proves that the final operation was still carried
// out.
std::string operations(int p_nCount)
{
    return "<G sensor=\"B\">" + repeat(p_nCount - 1, "<Delete tab_key=\"none\" />") +
           "<Delete tab_key=\"wdr\" /></G>";
}

// p_nCount - 1 conditions that do not hold, in groups of 16, and one that does.
std::string conditions(int p_nCount)
{
    // A group opens at every sixteenth condition and closes at the fifteenth after it or at the
    // last one. For 64 the loop writes 63 conditions in groups of 16, 16, 16 and 15, and the
    // sensor condition completes the count. For 65 the last index, 63, meets both closing tests
    // and still closes only once. Numbering the names keeps the attributes within an element
    // distinct.
    std::string strText;
    for (int i = 0; i < p_nCount - 1; ++i)
        strText += (i % 16 == 0 ? "<G" : "") + std::string(" c") + std::to_string(i) + "=\"x\"" +
                   (i % 16 == 15 || i == p_nCount - 2 ? " />" : "");
    return strText + "<G sensor=\"B\"><Delete tab_key=\"wdr\" /></G>";
}

// The length of the text TinyXML saves for p_strText, whatever the bounds.
size_t savedSize(const std::string& p_strText)
{
    // Parses with TinyXML directly, because loadXmlText applies the bounds that this function has
    // to ignore. The added zero bytes terminate the text for Parse. The answer is the byte count
    // that saveXmlText reports, not the text it leaves in strSaved.
    std::vector<char> vecText(p_strText.begin(), p_strText.end());
    vecText.resize(vecText.size() + 8, '\0');
    TiXmlDocument objDoc;
    objDoc.Parse(vecText.data(), nullptr, TIXML_ENCODING_UTF8);
    std::string strSaved;
    size_t nBytes = 0;
    saveXmlText(objDoc, strSaved, 0, nBytes);
    return nBytes;
}

// Reported when the merge file turns out empty, which here follows from a style that was itself
// refused.
const char* const kEmptyCond = "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0";

// Holds strings of its own instead of pointers, since many of its texts are put together in the
// table. An empty szDetail is found in any output, so that check then demands nothing.
struct BoundCase {
    const char* szName;
    std::string strStyle;
    std::string strDiversity;
    std::string strExpected;  // printed form of this document is the result; empty: an empty text
    std::string strMerged;  // the merge refused, whose size the report names; empty: none
    std::vector<std::string> vecConds;
    const char* szDetail;  // in the report
};

// A refused merge falls back to the unmerged style, unless that is too large as well. In
// kQuotedStyle each quote is saved as "&apos;", six bytes, so 30,000 quotes become 180,000 and the
// report's size starts with 180. When a merge was also tried, kMergeCond appears twice, once for
// the merged text and once for the style alone, and the result is empty. Modify replaces a tab, so
// 256 tabs stay 256 and are accepted. Rules over a limit are dropped as a whole, which leaves the
// style unchanged.
const BoundCase kBoundCases[] = {
    {"MergeTooLargeIsRefused",
     kWideStyle,
     kAddWideTab,
     kWideStyle,
     kWideMerged,
     {kMergeCond},
     "more than 131072 bytes; the style is used unmerged\n"},
    {"MergeWithTooManyTabsIsRefused",
     kFullStyle,
     "<G sensor=\"B\"><AddAfter tab_key=\"t0\"><Tab key=\"n\" /></AddAfter></G>",
     kFullStyle,
     kFullMerged,
     {kMergeCond},
     "more than 256 nodes in one parent; the style is used unmerged\n"},
    {"MergeWithinTheBoundsIsKept",
     kFullStyle,
     "<G sensor=\"B\"><Modify tab_key=\"t0\"><Tab key=\"n\" /></Modify></G>",
     "<Style><Tab key=\"n\" />" + tabs(1, 255) + "</Style>",
     "",
     {},
     ""},
    {"StyleSavedTooLargeIsRefused",
     kQuotedStyle,
     "<G sensor=\"X\"><Delete tab_key=\"a\" /></G>",
     "",
     "",
     {kMergeCond, kEmptyCond},
     "style refused: 180"},
    {"StyleSavedTooLargeIsRefusedAfterItsMerge",
     kQuotedStyle,
     kAddWideTab,
     "",
     "",
     {kMergeCond, kMergeCond, kEmptyCond},
     "style refused: 180"},
    {"OperationsAtTheLimit", kStyle, operations(SNS_STYLE_OPERATIONS_MAX), kWithoutWdr, "", {}, ""},
    {"OneOperationTooMany",
     kStyle,
     operations(SNS_STYLE_OPERATIONS_MAX + 1),
     kStyle,
     "",
     {kRulesCond},
     "diversity refused: 1 conditions and 65 operations, at most 64 and 64\n"},
    {"ConditionsAtTheLimit", kStyle, conditions(SNS_STYLE_CONDITIONS_MAX), kWithoutWdr, "", {}, ""},
    {"OneConditionTooMany",
     kStyle,
     conditions(SNS_STYLE_CONDITIONS_MAX + 1),
     kStyle,
     "",
     {kRulesCond},
     "diversity refused: 65 conditions and 1 operations, at most 64 and 64\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BoundCase. Without it the parameter would be shown as raw bytes.
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.szName; }

class StyleMergeBounds : public StyleMerge, public testing::WithParamInterface<BoundCase> {};

TEST_P(StyleMergeBounds, RefuseWhatLaterReadersWouldRefuse)
{
    const BoundCase& c = GetParam();
    // Both inputs have to pass the bounds on their own. Otherwise the refusal would come from
    // loading them, and the case would say nothing about the merged text.
    ASSERT_TRUE(xmlTextFits(c.strStyle.c_str(), TIXML_ENCODING_UTF8));
    ASSERT_TRUE(xmlTextFits(c.strDiversity.c_str(), TIXML_ENCODING_UTF8));
    MergeResult r = merge("sensor=B)", c.strStyle.c_str(), c.strDiversity.c_str());
    EXPECT_EQ(c.strExpected.empty() ? std::string() : vt::tinyPrinted(c.strExpected), r.strStyle);
    // Holds for the refused cases as well: either the unmerged style or an empty text comes back,
    // and both have to be acceptable to a reader that applies the same bounds.
    EXPECT_TRUE(xmlTextFits(r.strStyle.c_str(), TIXML_ENCODING_UTF8)) << "getDnaStyle takes it";
    EXPECT_EQ(c.vecConds, vt::assertConds(r.strOut)) << r.strOut;
    EXPECT_NE(std::string::npos, r.strOut.find(c.szDetail)) << r.strOut;
    if (!c.strMerged.empty()) {
        // The report has to give the full size of the refused text, not the point at which the
        // limit was passed, so the expected number is measured without bounds. The words on both
        // sides of it keep a longer number from matching.
        std::string strMergedSize = std::to_string(savedSize(c.strMerged));
        EXPECT_NE(std::string::npos, r.strOut.find("merged style refused: " + strMergedSize + " bytes, "))
            << strMergedSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, StyleMergeBounds, testing::ValuesIn(kBoundCases),
                         [](const testing::TestParamInfo<BoundCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

const char* const kMergeFile = "/tmp/merge_style.xml";
const char* const kSaveCond = "doc_style.SaveFile(\"/tmp/merge_style.xml\")";

// fnLay runs after SetUp has cleared the device and before the merge, so each case starts from
// exactly what it lays there.
struct FileCase {
    const char* szName;
    std::function<void()> fnLay;  // what lies at the merge file's path before the merge
    bool bWritten;  // the merged text lands there
    const char* szOther;  // a file that must keep "other"; null: none
};

// The old file of 100,000 bytes is far longer than the merged text, so leftovers would show if it
// were not shortened. A second hard link is a regular file too, yet writing to it would change
// /tmp/other under its other name. Opening a fifo for writing can block while nobody reads it, so
// that case also shows that the merge comes back.
const FileCase kFileCases[] = {
    {"Absent", [] {}, true, nullptr},
    {"LongerOldFile", [] { vt::writeFile(kMergeFile, std::string(100000, 'o')); }, true, nullptr},
    {"SymbolicLinkToAFile",
     [] {
         vt::writeFile("/tmp/other", "other");
         symlink("/tmp/other", kMergeFile);
     },
     false, "/tmp/other"},
    {"DanglingSymbolicLink", [] { symlink("/tmp/made", kMergeFile); }, false, nullptr},
    {"SecondNameOfAFile",
     [] {
         vt::writeFile("/tmp/other", "other");
         link("/tmp/other", kMergeFile);
     },
     false, "/tmp/other"},
    {"Fifo", [] { mkfifo(kMergeFile, 0600); }, false, nullptr},
    {"Folder", [] { vt::makeDirs(kMergeFile); }, false, nullptr},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.szName; }

class StyleMergeFile : public StyleMerge, public testing::WithParamInterface<FileCase> {};

// Whatever lies there, the merge hands on its text; it writes only a
// regular file of its own name, never through a link.
TEST_P(StyleMergeFile, IsWrittenOnlyAsARegularFileOfItsOwn)
{
    const FileCase& c = GetParam();
    c.fnLay();
    MergeResult r = merge("sensor=B)", kStyle, kDeleteWdrIfSensorABC);
    EXPECT_EQ(vt::tinyPrinted(kWithoutWdr), r.strStyle);
    // A path that cannot be used costs exactly one reported condition, and the returned text
    // checked above is the same as in the cases where the file is written.
    EXPECT_EQ(c.bWritten ? std::vector<std::string>{} : std::vector<std::string>{kSaveCond},
              vt::assertConds(r.strOut))
        << r.strOut;
    if (c.bWritten) {
        EXPECT_EQ(r.strStyle, vt::readFile(kMergeFile));
    }
    if (c.szOther != nullptr) {
        EXPECT_EQ("other", vt::readFile(c.szOther));
    }
    // Matters for the dangling link, where following it would create its target; in the other
    // cases nothing refers to this path.
    EXPECT_FALSE(vt::fileExists("/tmp/made"));
}

INSTANTIATE_TEST_SUITE_P(Paths, StyleMergeFile, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

// What the merge tells of each operation of a group that applies, by the
// operation's line: its rule, and what it did to the style.
TEST_F(StyleMerge, ReportsEachOperationOfAGroupThatApplies)
{
    // Writes each call down as "row rule outcome", with the enumerators as numbers, so that a
    // mismatch prints as readable text. The lambda told below has to build the same format.
    struct Told : StyleMergeReport {
        std::vector<std::string> vecOperations;
        void operation(const TiXmlElement* p_pOperation, TabRule p_eRule, TabOutcome p_eOutcome) override
        {
            vecOperations.push_back(std::to_string(p_pOperation->Row()) + " " +
                                    std::to_string(static_cast<int>(p_eRule)) + " " +
                                    std::to_string(static_cast<int>(p_eOutcome)));
        }
    } objTold;
    TiXmlDocument objStyle, objDiversity;
    ASSERT_TRUE(loadXmlText(objStyle, kStyle, TIXML_ENCODING_UTF8));
    // Rows count from 1, so the unselected group is row 1 and the operations start at row 3. In
    // the second group sensor="X" does not hold for "A", but lens="A" does, and that is enough to
    // select it.
    ASSERT_TRUE(
        loadXmlText(objDiversity,
                    "<G sensor=\"B\"><Delete tab_key=\"scheme\" /></G>\n"  // not selected
                    "<G sensor=\"X\" lens=\"A\">\n"
                    "<Modify tab_key=\"image\"><Tab key=\"image2\" /></Modify>\n"
                    "<AddAfter tab_key=\"image\"><Tab key=\"x\" /></AddAfter>\n"
                    "<Rename tab_key=\"wdr\" />\n"
                    "<Delete key=\"wdr\" />\n"
                    "<Modify tab_key=\"wdr\" />\n"
                    "<Delete tab_key=\"scheme\" /><Delete tab_key=\"image2\" /><Delete tab_key=\"wdr\" />\n"
                    "<Delete tab_key=\"wdr\" />\n"
                    "</G>",
                    TIXML_ENCODING_UTF8));
    std::string strOut;
    StyleMergeResult stMerge;
    // The report object is passed by address and is called during the merge, so vecOperations is
    // complete once this returns.
    strOut = vt::captureStdout(
        [&] { stMerge = mergeStyleDocuments(objStyle, objDiversity, "sensor=A)lens=A)", &objTold); });
    auto told = [](int p_nRow, TabRule p_eRule, TabOutcome p_eOutcome) {
        return std::to_string(p_nRow) + " " + std::to_string(static_cast<int>(p_eRule)) + " " +
               std::to_string(static_cast<int>(p_eOutcome));
    };
    // Each operation sees what the earlier ones left. Row 3 turns "image" into "image2", so row 4
    // no longer finds "image". Rows 5 to 7 are passed by and leave "wdr" in place for row 8, whose
    // three deletes empty the style; row 9 then has no tabs to search.
    EXPECT_EQ((std::vector<std::string>{
                  told(3, TabRule::modify, TabOutcome::applied),
                  told(4, TabRule::addAfter, TabOutcome::noSuchTab),
                  told(5, TabRule::unknownOperation, TabOutcome::passedBy),
                  told(6, TabRule::noTabKey, TabOutcome::passedBy),
                  told(7, TabRule::noContent, TabOutcome::passedBy),
                  told(8, TabRule::remove, TabOutcome::applied),
                  told(8, TabRule::remove, TabOutcome::applied),
                  told(8, TabRule::remove, TabOutcome::applied),
                  told(9, TabRule::remove, TabOutcome::noTabs),
              }),
              objTold.vecOperations);
    // Comes from row 9 alone, the only operation that meets a style without tabs.
    EXPECT_EQ(std::vector<std::string>{"NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"},
              vt::assertConds(strOut));
    EXPECT_TRUE(stMerge.bRulesFit);
    // Counts every operation of the selected group, whatever its outcome: nine were told, though
    // only four of them have the outcome applied.
    EXPECT_EQ(9, stMerge.nApplied);
    EXPECT_EQ(vt::tinyPrinted("<Style />"), stMerge.strText);
}

TEST(UpdateStyleTab, DocumentWithoutRootIsReportedNotDereferenced)
{
    TiXmlDocument objDoc;
    TiXmlElement objTab("Tab");
    // Starts at a value other than the expected one, so the 0 below has to come from the call.
    int nResult = -1;
    std::string strOut =
        vt::captureStdout([&] { nResult = updateStyleTab(&objDoc, "Modify", "a", &objTab); });
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(std::vector<std::string>{"NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"},
              vt::assertConds(strOut));
    // The tab passed in must not end up as the root of the empty document.
    EXPECT_EQ(nullptr, objDoc.RootElement());
}

TEST(UpdateStyleTab, NullArgumentsLeaveTheDocumentAlone)
{
    TiXmlDocument objDoc;
    loadXmlText(objDoc, kStyle, TIXML_ENCODING_UTF8);
    // Taken from the loaded document, not from kStyle, so both sides of the last comparison have
    // gone through the same printing.
    const std::string strBefore = printXmlText(objDoc);
    TiXmlElement objTab("Tab");
    // The four calls leave out the key, the operation's name and, for both operations that insert
    // something, the tab. kStyle has a "wdr" tab, so in the last three the missing argument is
    // what prevents a change, not a failed search.
    EXPECT_EQ(0, updateStyleTab(&objDoc, "Delete", nullptr, nullptr));
    EXPECT_EQ(0, updateStyleTab(&objDoc, nullptr, "wdr", &objTab));
    EXPECT_EQ(0, updateStyleTab(&objDoc, "Modify", "wdr", nullptr));
    EXPECT_EQ(0, updateStyleTab(&objDoc, "AddAfter", "wdr", nullptr));
    EXPECT_EQ(strBefore, printXmlText(objDoc));
}

}  // namespace
