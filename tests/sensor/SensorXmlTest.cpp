// What TinyXML is handed: texts beyond the bounds (size, depth, attributes,
// nodes, characters printed as references) and texts with control
// characters XML does not allow are refused before it runs, measured only
// as far as TinyXML reads,
// and a text cut inside a UTF-8 sequence is read from a copy it cannot
// leave. Saving a document into a text. The inputs that used to read past the buffer are
// run through both parsers of the style code from buffers that end at an
// unreadable page: TinyXML is not instrumented, so a read beyond them
// would end the test with a fault rather than a sanitizer report.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "GuardedText.h"
#include "IspSim.h"
#include "SensorDnaStyle.h"
#include "SensorStyle.h"
#include "SensorXml.h"
#include "StyleTestSupport.h"
#include "XmlDepth.h"
#include "XmlShape.h"

namespace {

// The nesting TinyXML itself builds from the text (parsed from a padded
// copy, as the library parses it).
int tinyDepth(const std::string& p_strText, TiXmlEncoding p_eEncoding)
{
    std::vector<char> vecText(p_strText.begin(), p_strText.end());
    // The first added zero ends the text. The other seven keep TinyXML inside the vector when a
    // lead byte at the end of the text makes it step over the terminator.
    vecText.resize(vecText.size() + 8, '\0');
    TiXmlDocument objDoc;
    objDoc.Parse(vecText.data(), nullptr, p_eEncoding);
    return vt::depthOf(&objDoc);
}

// Opens all levels before closing any, so the level count is the nesting depth: 2 gives
// "<a><a></a></a>", and 0 gives an empty text.
std::string nested(int p_nLevels)
{
    std::string strText;
    for (int i = 0; i < p_nLevels; ++i)
        strText += "<a>";
    for (int i = 0; i < p_nLevels; ++i)
        strText += "</a>";
    return strText;
}

// One text with the verdict expected from both sides: xmlTextFits with a limit of 2, and the depth
// of the tree TinyXML really builds.
struct DepthCase {
    const char* szName;
    std::string strText;
    TiXmlEncoding eEncoding;
    bool bFits;  // within 2 levels
};

// Each text after the first few hides markup from TinyXML that a plain
// count of "<", "</" and "/>" would see, then nests three levels.
const DepthCase kDepthCases[] = {
    {"TwoLevels", "<a><b/><b></b></a>", TIXML_ENCODING_UTF8, true},
    {"ThreeLevels", "<a><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ManySiblings", "<a/><a><b/><b/><b/></a><a/>", TIXML_ENCODING_UTF8, true},
    {"SlashInText", "<a>x/>y/><b/></a>", TIXML_ENCODING_UTF8, true},
    {"ClosersAtTheTop", "</a></a><a><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ClosersInAComment", "<a><!-- </a></a> --><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ClosersInCdata", "<a><![CDATA[</a></a>]]><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ClosersInAQuotedValue", "<a x='</a></a>'><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"QuoteInsideAUtf8Sequence", "<a x=\"\xc3\"></a></a>\"><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"CloserInsideAUtf8Sequence", "<a>\xf0</a><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"SameBytesAsLegacyText", "<a>\xf0</a><b><c/></b>", TIXML_ENCODING_LEGACY, true},
    {"ClosersInADecimalEntity", "<a>&#</a></a>#;<b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ClosersInAHexEntity", "<a>&#x</a></a>x;<b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ClosersInADeclarationValue", "<a><?xml version=\"></a></a>\" ?><b><c/></b></a>", TIXML_ENCODING_UTF8,
     false},
    {"ClosersInAnUnknownTag", "<a><!DOCTYPE </a </a ><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ByteOrderMarkInATag", "<a \xef\xbb\xbf><b><c/></b></a>", TIXML_ENCODING_UTF8, false},
    {"ByteOrderMarkBeforeTheName", "<a><\xef\xbb\xbf b x='1'><c/></b></a>", TIXML_ENCODING_UTF8, false},
    // TinyXML stops reading at each of these; what follows is not counted.
    {"TextAfterTheRoot", "<a/>text<b><c><d/></c></b>", TIXML_ENCODING_UTF8, true},
    {"EndTagOfAnotherElement", "<a><b></a><c><d/></c></b></a>", TIXML_ENCODING_UTF8, true},
    {"EndTagWithALongerName", "<a><b></bb><c><d/></c></b></a>", TIXML_ENCODING_UTF8, true},
    {"AttributeNamedTwice", "<a><b x='1' x='2'><c/></b></a>", TIXML_ENCODING_UTF8, true},
    {"EndTagWithBlanksGoesOn", "<a><b></b  ><c><d/></c></a>", TIXML_ENCODING_UTF8, false},
    {"CommentAfterTheRootGoesOn", "<a/><!-- x --><b><c><d/></c></b>", TIXML_ENCODING_UTF8, false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DepthCase. Failures then show the case name rather than the bytes of the struct.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.szName; }

class XmlDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(XmlDepth, IsMeasuredAsTinyXmlNestsTheText)
{
    const DepthCase& c = GetParam();
    // A limit of 2 in place of the default keeps the table short: three levels are enough for a
    // refusal. The size limit stays at its maximum, so depth alone decides here.
    EXPECT_EQ(c.bFits, xmlTextFits(c.strText.c_str(), c.eEncoding, SNS_XML_TEXT_MAX, 2));
    // The table says what TinyXML builds from each text.
    EXPECT_EQ(c.bFits, tinyDepth(c.strText, c.eEncoding) <= 2) << tinyDepth(c.strText, c.eEncoding);
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlDepth, testing::ValuesIn(kDepthCases),
                         [](const testing::TestParamInfo<DepthCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST(XmlTextFits, LimitsOfDepthSizeAndEncoding)
{
    // No limits are passed here, so these calls pin the defaults: SNS_XML_DEPTH_MAX levels pass
    // and one more is refused.
    EXPECT_TRUE(xmlTextFits(nested(SNS_XML_DEPTH_MAX).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_FALSE(xmlTextFits(nested(SNS_XML_DEPTH_MAX + 1).c_str(), TIXML_ENCODING_UTF8));
    // 100000 levels take 700000 bytes, so this text is beyond the size bound as well as the depth
    // bound.
    EXPECT_FALSE(xmlTextFits(nested(100000).c_str(), TIXML_ENCODING_UTF8));

    // The two tags take 7 bytes, so the blanks fill the text to exactly SNS_XML_TEXT_MAX. The
    // single blank appended below is then the first byte too many.
    std::string strLargest = "<a>" + std::string(SNS_XML_TEXT_MAX - 7, ' ') + "</a>";
    ASSERT_EQ(static_cast<size_t>(SNS_XML_TEXT_MAX), strLargest.size());
    EXPECT_TRUE(xmlTextFits(strLargest.c_str(), TIXML_ENCODING_UTF8));
    EXPECT_FALSE(xmlTextFits((strLargest + " ").c_str(), TIXML_ENCODING_UTF8));

    // The text itself would fit, so the refusal comes from the encoding: the caller has to name
    // the one the text will be parsed with.
    EXPECT_FALSE(xmlTextFits("<a/>", TIXML_ENCODING_UNKNOWN));
    EXPECT_FALSE(xmlTextFits(nullptr, TIXML_ENCODING_UTF8));
    // Unlike a null pointer, an empty text counts as fitting.
    EXPECT_TRUE(xmlTextFits("", TIXML_ENCODING_UTF8));
}

std::string repeat(int p_nCount, const std::string& p_strPiece)
{
    std::string strText;
    for (int i = 0; i < p_nCount; ++i)
        strText += p_strPiece;
    return strText;
}

// The attributes are numbered because TinyXML stops at a name used twice in one element. For 2 the
// result is "<e a0='' a1=''/>".
std::string elementWith(int p_nAttributes)
{
    std::string strText = "<e";
    for (int i = 0; i < p_nAttributes; ++i)
        strText += " a" + std::to_string(i) + "=''";
    return strText + "/>";
}

// 1 + 127 x 8 + 7 nodes.
const std::string kAllNodes = "<r>" +
                              repeat(SNS_XML_NODES_MAX / 8 - 1, "<t><e/><e/><e/>x<e/><e/><!----></t>") +
                              "<t>" + repeat(6, "<e/>") + "</t></r>";
const std::string kAllAttributes =
    "<r>" + repeat(SNS_XML_ALL_ATTRIBUTES_MAX / SNS_XML_ATTRIBUTES_MAX, elementWith(SNS_XML_ATTRIBUTES_MAX));
// An attribute value of tabs, line feeds and carriage returns, each of them
// printed as a reference: one short of the limit.
const std::string kAllReferences = "<r a='" + repeat((SNS_XML_REFERENCES_MAX - 1) / 3, "\t\n\r") + "'";
static_assert(SNS_XML_REFERENCES_MAX % 3 == 1, "kAllReferences is one short");

// The refusal is given as its full description, so a text turned down by a different bound than
// the intended one fails its case.
struct BoundCase {
    const char* szName;
    std::string strText;
    const char* szRefused;  // describeXmlCheck of the refusal; null: accepted
};

// Each bound at its limit and one beyond, nodes of every kind counted.
const BoundCase kBoundCases[] = {
    {"AttributesOfOneElement", "<r>" + elementWith(SNS_XML_ATTRIBUTES_MAX) + "</r>", nullptr},
    {"OneAttributeTooMany", "<r>" + elementWith(SNS_XML_ATTRIBUTES_MAX + 1) + "</r>",
     "more than 32 attributes in one element"},
    {"NodesInOneParent", "<r>" + repeat(SNS_XML_CHILDREN_MAX, "<e/>") + "</r>", nullptr},
    {"OneElementTooMany", "<r>" + repeat(SNS_XML_CHILDREN_MAX + 1, "<e/>") + "</r>",
     "more than 256 nodes in one parent"},
    {"OneCommentTooMany", "<r>" + repeat(SNS_XML_CHILDREN_MAX, "<e/>") + "<!-- --></r>",
     "more than 256 nodes in one parent"},
    {"OneTextTooMany", "<r>" + repeat(SNS_XML_CHILDREN_MAX / 2, "<e/>t") + "<e/></r>",
     "more than 256 nodes in one parent"},
    {"NodesAtTheTop", repeat(SNS_XML_CHILDREN_MAX, "<!-- -->"), nullptr},
    {"OneNodeTooManyAtTheTop", "<?xml version='1.0'?>" + repeat(SNS_XML_CHILDREN_MAX, "<!-- -->"),
     "more than 256 nodes in one parent"},
    {"NodesOfTheDocument", kAllNodes, nullptr},
    {"OneNodeTooMany", kAllNodes.substr(0, kAllNodes.size() - 8) + "<e/></t></r>", "more than 1024 nodes"},
    {"AttributesOfTheDocument", kAllAttributes + "</r>", nullptr},
    {"OneAttributeTooManyInTheDocument", kAllAttributes + "<e x=''/></r>", "more than 4096 attributes"},
    {"Levels", nested(SNS_XML_DEPTH_MAX), nullptr},
    {"OneLevelTooMany", nested(SNS_XML_DEPTH_MAX + 1), "more than 32 levels"},
    {"OneByteTooMany", "<a>" + std::string(SNS_XML_TEXT_MAX - 6, ' ') + "</a>", "more than 131072 bytes"},
    // Characters below 32 in values and texts, which TinyXML prints as
    // references: raw in a value, after a lead byte, or as references,
    // whose digits wrap as TinyXML computes them.
    {"ReferencesInAValue", kAllReferences + " b='\t'/>", nullptr},
    {"OneReferenceTooMany", kAllReferences + " b='\t\n'/>", "more than 4096 control characters in values"},
    {"DecimalReferenceInAText", kAllReferences + ">&#31;</r>", nullptr},
    {"OneDecimalReferenceTooMany", kAllReferences + ">&#31;&#0;</r>",
     "more than 4096 control characters in values"},
    {"HexReferencesInAText", kAllReferences + ">&#x9;&#x20;&#x100000020;</r>", nullptr},
    {"OneWrappingReferenceTooMany", kAllReferences + ">&#x9;&#x100000001;</r>",
     "more than 4096 control characters in values"},
    {"TabAfterALeadByteInAText", kAllReferences + ">\xc3\t</r>", nullptr},
    {"OneTabAfterALeadByteTooMany", kAllReferences + ">\xc3\t\xc3\t</r>",
     "more than 4096 control characters in values"},
    // TinyXML condenses the blanks of a text, prints a CDATA section and an
    // unquoted value as they stand, and the values of a declaration too.
    {"BlanksOfATextAreNone", kAllReferences + ">" + repeat(100, "\t\n\r x") + "</r>", nullptr},
    {"CdataIsNone", kAllReferences + "><![CDATA[" + repeat(100, "\t\n\r") + "]]></r>", nullptr},
    {"UnquotedReferencesAreNone", kAllReferences + " b=&#9;&#9;/>", nullptr},
    {"DeclarationValuesAreNone", "<?xml version='&#9;\t&#9;'?>" + kAllReferences + "/>", nullptr},
};

// Keeps texts of up to 131073 bytes out of the failure messages, where the case name is enough.
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.szName; }

class XmlBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(XmlBounds, AreMeasuredAsTinyXmlBuildsTheDocument)
{
    const BoundCase& c = GetParam();
    XmlCheck stCheck = checkXmlText(c.strText.c_str(), TIXML_ENCODING_UTF8, XmlLimits());
    EXPECT_EQ(c.szRefused == nullptr, stCheck.fits());
    EXPECT_EQ(c.szRefused != nullptr ? c.szRefused : "within the bounds", describeXmlCheck(stCheck));

    // The table says what TinyXML builds from each text.
    std::vector<char> vecText(c.strText.begin(), c.strText.end());
    vecText.resize(vecText.size() + 8, '\0');
    TiXmlDocument objDoc;
    objDoc.Parse(vecText.data(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(objDoc.Error()) << objDoc.ErrorDesc();
    vt::XmlShape stShape = vt::shapeOf(objDoc);
    bool bWithin = c.strText.size() <= SNS_XML_TEXT_MAX && stShape.nDepth <= SNS_XML_DEPTH_MAX &&
                   stShape.nAttributes <= SNS_XML_ATTRIBUTES_MAX &&
                   stShape.nChildren <= SNS_XML_CHILDREN_MAX && stShape.nNodes <= SNS_XML_NODES_MAX &&
                   stShape.nAllAttributes <= SNS_XML_ALL_ATTRIBUTES_MAX &&
                   stShape.nReferences <= SNS_XML_REFERENCES_MAX;
    EXPECT_EQ(c.szRefused == nullptr, bWithin);
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlBounds, testing::ValuesIn(kBoundCases),
                         [](const testing::TestParamInfo<BoundCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

struct ControlCase {
    const char* szName;
    std::string strText;
    TiXmlEncoding eEncoding;
    const char* szRefused;  // null: accepted
};

// XML allows no control character but tab, line feed and carriage return,
// wherever TinyXML reads it; what TinyXML does not read is not looked at.
const ControlCase kControlCases[] = {
    {"InAValue", "<a b='x\x01'/>", TIXML_ENCODING_UTF8, "control character 0x01 at byte 7"},
    {"InAText", "<a><b/>x\x1f</a>", TIXML_ENCODING_UTF8, "control character 0x1f at byte 8"},
    {"InALegacyText", "<a>\xf0\x08</a>", TIXML_ENCODING_LEGACY, "control character 0x08 at byte 4"},
    {"AfterALeadByte", "<a b='\xc3\x01'/>", TIXML_ENCODING_UTF8, "control character 0x01 at byte 7"},
    {"InAnUnquotedValue", "<a b=x\x02/>", TIXML_ENCODING_UTF8, "control character 0x02 at byte 6"},
    {"InAComment", "<a/><!--\x1b[0m-->", TIXML_ENCODING_UTF8, "control character 0x1b at byte 8"},
    {"InAnOpenComment", "<a/><!--\x1b", TIXML_ENCODING_UTF8, "control character 0x1b at byte 8"},
    {"InCdata", "<a><![CDATA[\x07]]></a>", TIXML_ENCODING_UTF8, "control character 0x07 at byte 12"},
    {"InAnUnknownTag", "<!DOCTYPE a\x03><a/>", TIXML_ENCODING_UTF8, "control character 0x03 at byte 11"},
    {"InADeclaration", "<?xml version='1.0' \x04?><a/>", TIXML_ENCODING_UTF8,
     "control character 0x04 at byte 20"},
    {"VerticalTabInAValue", "<a b='\v'/>", TIXML_ENCODING_UTF8, "control character 0x0b at byte 6"},
    // Blanks to TinyXML, found wherever it reads them.
    {"VerticalTabBetweenAttributes", "<a\vb='1'/>", TIXML_ENCODING_UTF8, "control character 0x0b at byte 2"},
    {"FormFeedAfterTheRoot", "<a/>\n\f", TIXML_ENCODING_UTF8, "control character 0x0c at byte 5"},
    {"FormFeedBeforeAnError", "<a>\f<b></a>", TIXML_ENCODING_UTF8, "control character 0x0c at byte 3"},
    {"TheFirstOneCounts", "<a\f b='\x01'/>", TIXML_ENCODING_UTF8, "control character 0x01 at byte 7"},
    {"TabLineFeedAndReturn", "<a b='\t\n\r'>\t\n\r<![CDATA[\t]]></a>\r\n", TIXML_ENCODING_UTF8, nullptr},
    {"Delete", "<a b='\x7f'>\x7f</a>", TIXML_ENCODING_UTF8, nullptr},
    {"ReferenceToOne", "<a b='&#1;'>&#x1f;</a>", TIXML_ENCODING_UTF8, nullptr},
    {"AfterTheDocument", "<a/>text\x01<b/>", TIXML_ENCODING_UTF8, nullptr},
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.szName; }

class XmlControl : public testing::TestWithParam<ControlCase> {};

TEST_P(XmlControl, IsRefusedWhereTinyXmlReadsIt)
{
    const ControlCase& c = GetParam();
    XmlCheck stCheck = checkXmlText(c.strText.c_str(), c.eEncoding, XmlLimits());
    EXPECT_EQ(c.szRefused != nullptr ? c.szRefused : "within the bounds", describeXmlCheck(stCheck));
    TiXmlDocument objDoc;
    EXPECT_EQ(c.szRefused == nullptr, loadXmlText(objDoc, c.strText.c_str(), c.eEncoding));
    if (c.szRefused != nullptr) {
        EXPECT_EQ(nullptr, objDoc.FirstChild());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlControl, testing::ValuesIn(kControlCases),
                         [](const testing::TestParamInfo<ControlCase>& p_stInfo) {
                             return p_stInfo.param.szName;
                         });

TEST(XmlTextFits, ShippedFactoryFilesFitWithRoomToSpare)
{
    for (const char* szFile : {"Style.xml", "Style_dome.xml", "StyleDiversity.xml", "StyleDiversity_dome.xml",
                               "moduleConfig.xml"}) {
        std::string strText = vt::readFile(vt::sourcePath(std::string("data/device/") + szFile));
        // An empty text passes xmlTextFits, so without this check a file that gave no text would
        // look like one that fits.
        ASSERT_FALSE(strText.empty()) << szFile;
        EXPECT_TRUE(xmlTextFits(strText.c_str(), TIXML_ENCODING_UTF8, strText.size() * 4,
                                tinyDepth(strText, TIXML_ENCODING_UTF8) * 4))
            << szFile;
    }
}

TEST(LoadXmlText, RefusedTextLeavesTheDocumentEmpty)
{
    TiXmlDocument objDoc;
    // One level too many is refused before parsing, so the document must not hold even the levels
    // that would have fitted.
    EXPECT_FALSE(loadXmlText(objDoc, nested(SNS_XML_DEPTH_MAX + 1).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_EQ(nullptr, objDoc.FirstChild());
    // The same document object is used again, which shows that a refusal does not stop a later
    // load into it.
    EXPECT_TRUE(loadXmlText(objDoc, nested(SNS_XML_DEPTH_MAX).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_EQ(SNS_XML_DEPTH_MAX, vt::depthOf(&objDoc));
}

TEST(SaveXmlText, IsWhatTinyXmlSavesToAFileWithinTheLimit)
{
    TiXmlDocument objDoc;
    // Brings together what the two ways of saving could write differently: a declaration, comments
    // inside no element, mixed text, CDATA, and a value holding both kinds of quote and a tab,
    // which have to be escaped.
    ASSERT_TRUE(loadXmlText(objDoc,
                            "<?xml version='1.0'?><!-- c --><a x='1'>t<b/>u<![CDATA[z]]><c>v</c>"
                            "<d y='\"&apos;&#x9;'/></a><!-- after -->",
                            TIXML_ENCODING_UTF8));
    ASSERT_TRUE(objDoc.SaveFile("/tmp/saved.xml"));
    const std::string strSaved = vt::readFile("/tmp/saved.xml");
    ASSERT_FALSE(strSaved.empty());

    // Earlier content, to show that saving replaces the string rather than appending to it.
    std::string strText = "left over";
    size_t nBytes = 0;
    // The limit is inclusive: a text of exactly that many bytes is still saved.
    EXPECT_TRUE(saveXmlText(objDoc, strText, strSaved.size(), nBytes));
    EXPECT_EQ(strSaved, strText);
    EXPECT_EQ(strSaved.size(), nBytes);

    // One byte less is refused. The string is emptied instead of keeping a cut text, while nBytes
    // still reports the full size that would have been needed.
    EXPECT_FALSE(saveXmlText(objDoc, strText, strSaved.size() - 1, nBytes));
    EXPECT_EQ("", strText);
    EXPECT_EQ(strSaved.size(), nBytes) << "counted beyond the limit";
}

// The parameters end in a lead byte with its continuation bytes cut off: 0xda announces two bytes
// and 0xf0 four. A parser that steps by the announced length passes over the terminator, which is
// the last readable byte of the guarded buffer.
class CutUtf8 : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        vt::clearDevice();
        isp_sim::loadDefaultProfile();
    }

    // The text and its NUL, right before an unreadable page.
    static std::string withNul(const std::string& p_strText)
    {
        // The extra byte taken from c_str() is the terminator, which a std::string does not count
        // in its size.
        return std::string(p_strText.c_str(), p_strText.size() + 1);
    }
};

TEST_P(CutUtf8, IsAParseFailureReadInsideTheBuffer)
{
    const std::string strCut = GetParam();

    TiXmlDocument objDoc;
    vt::GuardedText stDirect(withNul(strCut));
    EXPECT_FALSE(loadXmlText(objDoc, stDirect.data(), TIXML_ENCODING_UTF8));

    // The style is reallocated by the merge, so it is a heap text here.
    ModuleConfig stConfig{};
    char* szStyle = strdup(strCut.c_str());
    // A well-formed diversity text, so the first report has to come from loading the style.
    vt::GuardedText stDiversity(withNul("<G sensor=\"\"><Delete tab_key=\"x\" /></G>"));
    std::string strOut = vt::captureStdout([&] { mergeStyle(&stConfig, &szStyle, stDiversity.data()); });
    free(szStyle);
    ASSERT_FALSE(vt::assertConds(strOut).empty());
    // Just the first report is compared, because the merge goes on after a failed load and may
    // report further conditions.
    EXPECT_EQ("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)", vt::assertConds(strOut)[0]);

    // Now the style is well formed and the diversity text is cut, which takes the merge past its
    // first load to the second one.
    szStyle = strdup("<S><T key=\"x\" /></S>");
    vt::GuardedText stCutDiversity(withNul(strCut));
    strOut = vt::captureStdout([&] { mergeStyle(&stConfig, &szStyle, stCutDiversity.data()); });
    // mergeStyle gets the address of the pointer and may replace it, so what is freed is the value
    // it holds after the call.
    free(szStyle);
    ASSERT_FALSE(vt::assertConds(strOut).empty());
    EXPECT_EQ("doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)", vt::assertConds(strOut)[0]);

    std::string strAdapted;
    vt::GuardedText stDna(withNul(strCut));
    strOut = vt::captureStdout([&] { getDnaStyle(stDna.data(), strAdapted); });
    // Here the whole list is compared: the failed load has to be the one report getDnaStyle
    // prints.
    EXPECT_EQ(std::vector<std::string>{"objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"},
              vt::assertConds(strOut));

    // getFctData is told no capacity, so the array is given the full SNS_FCT_KEYVAL_MAX records.
    std::vector<KeyVal> vecKeyVal(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    vt::GuardedText stFactory(withNul(strCut));
    strOut = vt::captureStdout([&] { getFctData(stFactory.data(), vecKeyVal.data(), &nNum); });
    ASSERT_FALSE(vt::assertConds(strOut).empty());
    EXPECT_EQ("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)", vt::assertConds(strOut)[0]);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CutUtf8, testing::Values("<a b=\"\xda", "<a>x\xf0"),
                         [](const testing::TestParamInfo<const char*>& p_stInfo) {
                             return p_stInfo.index == 0 ? std::string("InAnAttributeValue") : "InText";
                         });

// TinyXML itself, on texts cut after every kind of lead byte in every
// place it steps by characters, stays within the zeros behind the NUL.
TEST(ZeroTail, KeepsTinyXmlInsideTheCopy)
{
    // Each entry leaves the parser in a different state when the text ends, such as inside a
    // value, a numeric entity, a comment or CDATA. With six lead bytes for each of the 11 places,
    // 66 texts are parsed.
    for (const char* szPlace : {"", "<a>", "<a>x", "<a b=\"", "<a b='", "<a>&#", "<a>&#x", "<a", "<!--",
                                "<a><![CDATA[", "<?xml version='"}) {
        // The lowest and highest valid lead byte of each sequence length: two bytes for 0xc2 and
        // 0xdf, three for 0xe0 and 0xef, four for 0xf0 and 0xf4.
        for (unsigned char cLead : {0xc2, 0xdf, 0xe0, 0xef, 0xf0, 0xf4}) {
            std::string strText = std::string(szPlace) + static_cast<char>(cLead);
            // One zero ends the text and SNS_XML_ZERO_TAIL more follow. The unreadable page comes
            // right after them, so a tail that is too short shows as a fault.
            vt::GuardedText stCopy(strText + std::string(1 + SNS_XML_ZERO_TAIL, '\0'));
            TiXmlDocument objDoc;
            objDoc.Parse(stCopy.data(), nullptr, TIXML_ENCODING_UTF8);
            // Either outcome will do, an error or a partly built tree. The main point is that
            // Parse returned without touching the page.
            EXPECT_TRUE(objDoc.Error() || objDoc.FirstChild() != nullptr) << szPlace << " " << int(cLead);
        }
    }
}

}  // namespace
