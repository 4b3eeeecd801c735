// A set in vtsim of a value the ISP holds already but the scheme does not
// (it went out without the cache) is stored all the same: get gives it,
// flush saves it, and the next start finds it.

#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

TEST(VtsimStore, ASetOfTheValueTheIspHoldsIsStoredAndSaved)
{
    vt::clearDevice();
    simtest::Run stRun = simtest::runVtsim(
        {"-q", "-c", "set -n KEY_BRIGHTNESS 60; set KEY_BRIGHTNESS 60; get KEY_BRIGHTNESS; flush"});
    ASSERT_EQ(0, stRun.nStatus) << stRun.strOut << stRun.strErr;
    std::vector<std::string> vecOut = stRun.outLines();
    EXPECT_NE(vecOut.end(), std::find(vecOut.begin(), vecOut.end(), "KEY_BRIGHTNESS (34) = 60  (scheme 0)"))
        << stRun.strOut;
    EXPECT_EQ(60u, simtest::valueOf(simtest::schemeRecords("/mnt/mtd/code/config_file/sensor0.cfg"), 34));

    stRun = simtest::runVtsim({"-q", "get", "KEY_BRIGHTNESS"});
    ASSERT_EQ(0, stRun.nStatus) << stRun.strErr;
    EXPECT_EQ(std::vector<std::string>{"KEY_BRIGHTNESS (34) = 60  (scheme 0)"}, stRun.outLines());
}

}  // namespace
