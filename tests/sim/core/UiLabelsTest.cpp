// The words people read for the style's text ids: the plain reading, and
// the ids it gets wrong from the table.

#include <gtest/gtest.h>

#include "UiLabels.h"

namespace {

TEST(UiLabels, TextIdsReadAsWords)
{
    const struct {
        const char* pszIds;
        const char* pszLabel;
    } kCases[] = {
        {"IDS_TAB_WHITE_BALANCE", "White balance"},
        {"IDS_WDR_MODE", "WDR mode"},
        {"IDS_3D_NR_AUTO_LEVEL", "3D NR auto level"},
        {"IDS_SENSOR_FPS", "Sensor FPS"},
        {"IDS_TAB", "Tab"},
        {"IDS_IRIS_P", "Iris P"},
        {"IDS_DAY_TO_NIGHT_THR", "Day to night threshold"},
        {"IDS_DN_MODE", "Day/night mode"},
        {"IDS_SCHEME_END_MIN", "Scheme end minute"},
        {"25fps", "25fps"},
        {"IDS_", "IDS_"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.pszLabel, vtsim::uiLabel(c.pszIds)) << c.pszIds;
}

}  // namespace
