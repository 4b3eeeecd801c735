// The words the style's UI names read as, on the page and in the shell.

#include <gtest/gtest.h>

#include <string>

#include "DeviceSandbox.h"
#include "UiLabels.h"

namespace {

// A leading IDS_ goes, and so does a TAB_ after it, but IDS_TAB keeps its only word. Text without
// the prefix, and the bare prefix, come back unchanged.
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
        {"IDS_WDR_MODE", "WDR mode"},
        {"IDS_SENSOR_FPS", "Sensor FPS"},
        {"IDS_DN_MODE", "Day/night mode"},
        {"IDS_WDR_2_FRAME", "2-frame WDR"},
        {"IDS_OFFSET_H_MAX", "Horizontal offset maximum"},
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
    for (const char* pszFile : {"data/device/Style.xml", "data/device/Style_dome.xml"}) {
        std::string strStyle = vt::readFile(vt::sourcePath(pszFile));
        // The pattern includes the opening quote, so only attribute values that begin with IDS_
        // are found. Searching on from nAt + 1 keeps the same match from coming up again.
        for (size_t nAt = strStyle.find("\"IDS_"); nAt != std::string::npos;
             nAt = strStyle.find("\"IDS_", nAt + 1)) {
            // With the opening quote at 10 and the closing one at 18, this takes 18 - 10 - 1 = 7
            // characters from 11, such as IDS_OFF.
            std::string strIds = strStyle.substr(nAt + 1, strStyle.find('"', nAt + 1) - nAt - 1);
            std::string strLabel = vtsim::uiLabel(strIds);
            EXPECT_EQ(std::string::npos, strLabel.find('_')) << strIds << " reads " << strLabel;
            // The cast matters because isupper and isdigit are undefined for a negative char. An
            // empty label fails here too.
            EXPECT_TRUE(isupper(static_cast<unsigned char>(strLabel[0])) ||
                        isdigit(static_cast<unsigned char>(strLabel[0])))
                << strIds << " reads " << strLabel;
        }
    }
}

}  // namespace
