// The UI texts: the style adapted afresh to the ISP on every call, the
// language texts of the configuration record, and the camera version.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ControllerTestSupport.h"
#include "XmlTestSupport.h"

namespace {

// The small style with choice items on the wide dynamic range mode.
std::string styleWithChoices()
{
    // The searched text must match kTinyStyle to the letter. If it is not found, replace gets npos
    // as its position and throws std::out_of_range.
    std::string strStyle = vt::kTinyStyle;
    const std::string strPlain = "<P id=\"2368\" value=\"0\"/>";
    strStyle.replace(strStyle.find(strPlain), strPlain.size(),
                     "<P id=\"2368\" value=\"0\"><I index=\"0\"/><I index=\"1\"/><I index=\"2\"/></P>");
    return strStyle;
}

// The base class lays the plain style and profile first; both are overwritten here before start(),
// so that init works on the style with choices and on a profile that allows all three.
class UiTextsTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(vt::writeFile(vt::kStyleFile, styleWithChoices()));
        ASSERT_TRUE(isp_sim::loadProfileText("version IA-SIM 9.9\ndynamic 2368 0 0 1 2\n"));
        start();
    }
};

TEST_F(UiTextsTest, TheStyleFollowsTheIspsPresentRanges)
{
    std::string strFirst = m_objController.getUIStyleFile();
    // A second call must not build on the result of the first.
    EXPECT_EQ(strFirst, m_objController.getUIStyleFile());
    EXPECT_EQ(vt::tinyPrinted(styleWithChoices()), strFirst) << "every item allowed: the style as printed";

    // The controller keeps running while the profile changes; the next call alone has to notice
    // that 2 is gone.
    ASSERT_TRUE(isp_sim::loadProfileText("version IA-SIM 9.9\ndynamic 2368 1 0 1\n"));
    std::string strNarrower = m_objController.getUIStyleFile();
    // The blank before "/>" is how the style is printed, not how styleWithChoices writes it.
    // Without it the search would find nothing in either case and prove nothing.
    EXPECT_EQ(std::string::npos, strNarrower.find("<I index=\"2\" />")) << strNarrower;
    EXPECT_NE(std::string::npos, strNarrower.find("<I index=\"1\" />"));
    EXPECT_NE(strFirst, strNarrower);
}

TEST_F(UiTextsTest, LanguageTextsComeFromTheTableOrAreEmpty)
{
    EXPECT_EQ("", m_objController.getUILanguageFile(1)) << "nothing fills the table";
    EXPECT_EQ("", m_objController.getUICommonFile(1));

    LanguageEntry stTable[2] = {};
    // The texts come from strdup because uinit frees them; string literals would not survive that.
    stTable[0] = {1, "", strdup("lang-en.xml"), strdup("common-en.xml")};
    stTable[1] = {2, "", strdup("lang-de.xml"), nullptr};
    // The global record now points into this test's stack, so it must be reset before the test
    // returns.
    g_stSysConf.pLanguageTab = stTable;
    g_stSysConf.nLanguageSum = 2;
    EXPECT_EQ("lang-de.xml", m_objController.getUILanguageFile(2));
    EXPECT_EQ("", m_objController.getUICommonFile(2)) << "a null text";
    EXPECT_EQ("lang-en.xml", m_objController.getUILanguageFile(7)) << "an unknown id takes the first";
    EXPECT_EQ("common-en.xml", m_objController.getUICommonFile(7));
    // Must come before the pointer is reset, or uinit could not reach the texts. It also keeps
    // TearDown from running uinit a second time.
    stop();  // frees the texts
    g_stSysConf.pLanguageTab = nullptr;
    g_stSysConf.nLanguageSum = 0;
}

TEST_F(UiTextsTest, TheCameraVersionIsTheIspsText)
{
    std::string strVersion = "old";
    EXPECT_TRUE(m_objController.getCameraVerInf(strVersion));
    EXPECT_EQ("IA-SIM 9.9", strVersion);

    isp_sim::failOnce(2496, IA_CMD_OPT_GET, -1);
    strVersion = "old";
    EXPECT_FALSE(m_objController.getCameraVerInf(strVersion));
    EXPECT_EQ("old", strVersion);

    // With no terminating zero the length has to come from the buffer: the ten digits fill it five
    // times, giving 50 characters.
    ASSERT_TRUE(isp_sim::loadProfileText("version 0123456789\nreport_version_unterminated\n"));
    EXPECT_TRUE(m_objController.getCameraVerInf(strVersion));
    EXPECT_EQ("01234567890123456789012345678901234567890123456789", strVersion)
        << "the whole buffer, no more";
}

// Without init these getters return an empty text.
TEST(UiTextsBeforeInit, AreEmpty)
{
    ISensorController objController;
    EXPECT_EQ("", objController.getUIStyleFile());
    EXPECT_EQ("", objController.getUILanguageFile(0));
}

}  // namespace
