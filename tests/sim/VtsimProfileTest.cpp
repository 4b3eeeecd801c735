// vtsim --profile: the simulated ISP of another sensor. Its version text
// and its ranges reach the camera: the adapted style offers only the
// choices that sensor has, and set refuses the others. A profile that
// cannot be followed stops the start with its line.

#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

struct ProfileCase {
    const char* pszName;
    std::string strProfile;
    std::string strVersionLine;  // of the start lines, "{*}" for any text
    std::string strRefusal;  // set KEY_WDR_MODE 3
};

void PrintTo(const ProfileCase& p_stCase, std::ostream* p_pOut) { *p_pOut << p_stCase.pszName; }

const ProfileCase kProfiles[] = {
    {"S2m", "data/device/S2M.profile", "vtsim: ISP IA-SIM 3.4.0 S2M-1080P build 2026-11-12 ({*}/S2M.profile)",
     "vtsim: -c command 1: set: value 3 is not a choice of KEY_WDR_MODE (0 IDS_OFF, 1 IDS_WDR_DIGITAL, 2 "
     "IDS_WDR_2_FRAME)"},
    {"S4m", "data/device/S4M.profile", "vtsim: ISP IA-SIM 3.4.0 S4M-1440P build 2026-11-20 ({*}/S4M.profile)",
     "vtsim: -c command 1: set: value 3 is not a choice of KEY_WDR_MODE (0 IDS_OFF, 1 IDS_WDR_DIGITAL)"},
};

class VtsimProfile : public testing::TestWithParam<ProfileCase> {
protected:
    void SetUp() override { vt::clearDevice(); }
};

TEST_P(VtsimProfile, TheSensorsRangesReachTheStyle)
{
    const ProfileCase& c = GetParam();
    simtest::Run stRun =
        simtest::runVtsim({"--profile", vt::sourcePath(c.strProfile), "-c", "set KEY_WDR_MODE 3; status"});
    EXPECT_EQ(1, stRun.nStatus);
    // The start lines and the refusal go to standard error.
    std::vector<std::string> vecErr = stRun.errLines();
    EXPECT_TRUE(std::any_of(vecErr.begin(), vecErr.end(), [&](const std::string& l) {
        return simtest::lineMatches(c.strVersionLine, l);
    })) << stRun.strErr;
    ASSERT_FALSE(vecErr.empty());
    EXPECT_EQ(c.strRefusal, vecErr.back());
}

INSTANTIATE_TEST_SUITE_P(Sensors, VtsimProfile, testing::ValuesIn(kProfiles),
                         [](const testing::TestParamInfo<ProfileCase>& p_stInfo) {
                             return p_stInfo.param.pszName;
                         });

TEST(VtsimProfile, ARefusedProfileStopsTheStartWithItsLine)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::writeFile("/tmp/bad.profile", "version X\ndynamic 2368 0 0 one\n"));
    simtest::Run stRun = simtest::runVtsim({"--profile", "/tmp/bad.profile", "-c", "status"});
    EXPECT_EQ(2, stRun.nStatus);
    EXPECT_EQ(std::vector<std::string>{"vtsim: ISP profile /tmp/bad.profile: line 2: not a decimal number"},
              stRun.errLines());
}

}  // namespace
