// What TinyXML is handed: texts too large or nested too deep are refused
// before it runs, and a text cut inside a UTF-8 sequence is read from a
// copy it cannot leave. The inputs that used to read past the buffer are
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
#include "StyleTestSupport.h"
#include "XmlDepth.h"

namespace {

// The nesting TinyXML itself builds from the text (parsed from a padded
// copy, as the library parses it).
int tinyDepth(const std::string& p_strText, TiXmlEncoding p_eEncoding)
{
    std::vector<char> vecText(p_strText.begin(), p_strText.end());
    vecText.resize(vecText.size() + 8, '\0');
    TiXmlDocument objDoc;
    objDoc.Parse(vecText.data(), nullptr, p_eEncoding);
    return vt::depthOf(&objDoc);
}

std::string nested(int p_nLevels)
{
    std::string strText;
    for (int i = 0; i < p_nLevels; ++i)
        strText += "<a>";
    for (int i = 0; i < p_nLevels; ++i)
        strText += "</a>";
    return strText;
}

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
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.szName; }

class XmlDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(XmlDepth, IsMeasuredAsTinyXmlNestsTheText)
{
    const DepthCase& c = GetParam();
    EXPECT_EQ(c.bFits, xmlTextFits(c.strText.c_str(), c.eEncoding, SNS_XML_TEXT_MAX, 2));
    // The table says what TinyXML builds from each text.
    EXPECT_EQ(c.bFits, tinyDepth(c.strText, c.eEncoding) <= 2) << tinyDepth(c.strText, c.eEncoding);
}

INSTANTIATE_TEST_SUITE_P(Texts, XmlDepth, testing::ValuesIn(kDepthCases),
                         [](const testing::TestParamInfo<DepthCase>& info) { return info.param.szName; });

TEST(XmlTextFits, LimitsOfDepthSizeAndEncoding)
{
    EXPECT_TRUE(xmlTextFits(nested(SNS_XML_DEPTH_MAX).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_FALSE(xmlTextFits(nested(SNS_XML_DEPTH_MAX + 1).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_FALSE(xmlTextFits(nested(100000).c_str(), TIXML_ENCODING_UTF8));

    std::string strLargest = "<a>" + std::string(SNS_XML_TEXT_MAX - 7, ' ') + "</a>";
    ASSERT_EQ(static_cast<size_t>(SNS_XML_TEXT_MAX), strLargest.size());
    EXPECT_TRUE(xmlTextFits(strLargest.c_str(), TIXML_ENCODING_UTF8));
    EXPECT_FALSE(xmlTextFits((strLargest + " ").c_str(), TIXML_ENCODING_UTF8));

    EXPECT_FALSE(xmlTextFits("<a/>", TIXML_ENCODING_UNKNOWN));
    EXPECT_FALSE(xmlTextFits(nullptr, TIXML_ENCODING_UTF8));
    EXPECT_TRUE(xmlTextFits("", TIXML_ENCODING_UTF8));
}

TEST(XmlTextFits, ShippedFactoryFilesFitWithRoomToSpare)
{
    for (const char* szFile : {"Style.xml", "Style_dome.xml", "StyleDiversity.xml", "StyleDiversity_dome.xml",
                               "moduleConfig.xml"}) {
        std::string strText = vt::readFile(vt::sourcePath(std::string("data/device/") + szFile));
        ASSERT_FALSE(strText.empty()) << szFile;
        EXPECT_TRUE(xmlTextFits(strText.c_str(), TIXML_ENCODING_UTF8, strText.size() * 4,
                                tinyDepth(strText, TIXML_ENCODING_UTF8) * 4))
            << szFile;
    }
}

TEST(LoadXmlText, RefusedTextLeavesTheDocumentEmpty)
{
    TiXmlDocument objDoc;
    EXPECT_FALSE(loadXmlText(objDoc, nested(SNS_XML_DEPTH_MAX + 1).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_EQ(nullptr, objDoc.FirstChild());
    EXPECT_TRUE(loadXmlText(objDoc, nested(SNS_XML_DEPTH_MAX).c_str(), TIXML_ENCODING_UTF8));
    EXPECT_EQ(SNS_XML_DEPTH_MAX, vt::depthOf(&objDoc));
}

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
    vt::GuardedText stDiversity(withNul("<G sensor=\"\"><Delete tab_key=\"x\" /></G>"));
    std::string strOut = vt::captureStdout([&] { mergeStyle(&stConfig, &szStyle, stDiversity.data()); });
    free(szStyle);
    ASSERT_FALSE(vt::assertConds(strOut).empty());
    EXPECT_EQ("doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)", vt::assertConds(strOut)[0]);

    szStyle = strdup("<S><T key=\"x\" /></S>");
    vt::GuardedText stCutDiversity(withNul(strCut));
    strOut = vt::captureStdout([&] { mergeStyle(&stConfig, &szStyle, stCutDiversity.data()); });
    free(szStyle);
    ASSERT_FALSE(vt::assertConds(strOut).empty());
    EXPECT_EQ("doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)", vt::assertConds(strOut)[0]);

    std::string strAdapted;
    vt::GuardedText stDna(withNul(strCut));
    strOut = vt::captureStdout([&] { getDnaStyle(stDna.data(), strAdapted); });
    EXPECT_EQ(std::vector<std::string>{"objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"},
              vt::assertConds(strOut));

    std::vector<KeyVal> vecKeyVal(SNS_FCT_KEYVAL_MAX);
    u32 nNum = 0;
    vt::GuardedText stFactory(withNul(strCut));
    strOut = vt::captureStdout([&] { getFctData(stFactory.data(), vecKeyVal.data(), &nNum); });
    ASSERT_FALSE(vt::assertConds(strOut).empty());
    EXPECT_EQ("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)", vt::assertConds(strOut)[0]);
}

INSTANTIATE_TEST_SUITE_P(Inputs, CutUtf8, testing::Values("<a b=\"\xda", "<a>x\xf0"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("InAnAttributeValue") : "InText";
                         });

// TinyXML itself, on texts cut after every kind of lead byte in every
// place it steps by characters, stays within the zeros behind the NUL.
TEST(ZeroTail, KeepsTinyXmlInsideTheCopy)
{
    for (const char* szPlace : {"", "<a>", "<a>x", "<a b=\"", "<a b='", "<a>&#", "<a>&#x", "<a", "<!--",
                                "<a><![CDATA[", "<?xml version='"}) {
        for (unsigned char cLead : {0xc2, 0xdf, 0xe0, 0xef, 0xf0, 0xf4}) {
            std::string strText = std::string(szPlace) + static_cast<char>(cLead);
            vt::GuardedText stCopy(strText + std::string(1 + SNS_XML_ZERO_TAIL, '\0'));
            TiXmlDocument objDoc;
            objDoc.Parse(stCopy.data(), nullptr, TIXML_ENCODING_UTF8);
            EXPECT_TRUE(objDoc.Error() || objDoc.FirstChild() != nullptr) << szPlace << " " << int(cLead);
        }
    }
}

}  // namespace
