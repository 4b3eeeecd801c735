// The words the style's UI names read as, on the page and in the shell.

#include <gtest/gtest.h>

#include <regex>

#include "DeviceSandbox.h"
#include "UiLabels.h"

namespace {

TEST(UiLabels, NamesReadAsWords)
{
    const struct {
        const char* pszIds;
        const char* pszLabel;
    } kCases[] = {
        {"IDS_BRIGHTNESS", "Brightness"},
        {"IDS_TAB_WHITE_BALANCE", "White balance"},
        {"IDS_IRIS_P", "Iris P"},
        {"IDS_3D_NR_AUTO_LEVEL", "3D NR auto level"},
        {"IDS_TAB_WDR", "WDR"},
        {"IDS_DAY_TO_NIGHT_THR", "Day to night threshold"},
        {"IDS_SCHEME_START_MIN", "Scheme start minute"},
        {"IDS_FIX_SHUTTER", "Fixed shutter"},
        {"IDS_TAB_DAY_NIGHT", "Day/night"},
        {"IDS_TAB", "Tab"},
        {"36dB", "36dB"},
        {"1/25", "1/25"},
        {"IDS_", "IDS_"},
        {"", ""},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.pszLabel, vtsim::uiLabel(c.pszIds)) << c.pszIds;
}

TEST(UiLabels, EveryNameOfTheShippedStylesReadsAsWords)
{
    const std::regex objName("IDS_[A-Z0-9_]+");
    for (const char* pszFile : {"data/device/Style.xml", "data/device/Style_dome.xml"}) {
        std::string strStyle = vt::readFile(vt::sourcePath(pszFile));
        for (std::sregex_iterator it(strStyle.begin(), strStyle.end(), objName), end; it != end; ++it) {
            std::string strLabel = vtsim::uiLabel(it->str());
            EXPECT_EQ(std::string::npos, strLabel.find_first_of("_")) << it->str() << " reads " << strLabel;
            EXPECT_TRUE(isupper(static_cast<unsigned char>(strLabel[0])) || isdigit(static_cast<unsigned char>(strLabel[0])))
                << it->str() << " reads " << strLabel;
        }
    }
}

}  // namespace
