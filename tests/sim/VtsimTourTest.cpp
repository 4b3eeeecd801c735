// The scripted tour of the README, run as tools/vtsim tour runs it (at the
// camera's pace, on a fresh device): every line it prints, and the device
// it leaves behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "DeviceSandbox.h"
#include "SensorKeys.h"
#include "SimRun.h"

namespace {

std::vector<std::string> expectedLines()
{
    std::vector<std::string> vecLines;
    std::string strAll = vt::readFile(vt::sourcePath("tests/sim/tour.expected"));
    size_t nStart = 0;
    while (nStart < strAll.size()) {
        size_t nEnd = strAll.find('\n', nStart);
        vecLines.push_back(strAll.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return vecLines;
}

void expectLines(const std::vector<std::string>& p_vecWanted, const std::vector<std::string>& p_vecGot,
                 const char* p_pszStream)
{
    for (size_t i = 0; i < std::max(p_vecWanted.size(), p_vecGot.size()); ++i) {
        std::string strWanted = i < p_vecWanted.size() ? p_vecWanted[i] : "(no line)";
        std::string strGot = i < p_vecGot.size() ? p_vecGot[i] : "(no line)";
        EXPECT_TRUE(simtest::lineMatches(strWanted, strGot))
            << p_pszStream << " line " << i + 1 << "\n  wanted: " << strWanted << "\n  got:    " << strGot;
    }
}

TEST(VtsimTour, PrintsEveryStepAndLeavesAFactoryDevice)
{
    vt::clearDevice();
    simtest::Run stRun =
        simtest::runVtsimRealPace({"-f", vt::sourcePath("sim/tour.vt"), "--script-name", "sim/tour.vt"});
    EXPECT_EQ(0, stRun.nStatus);
    // The terminal shows the start lines (standard error) above the tour's
    // first step, and the steps (standard output).
    std::vector<std::string> vecWanted = expectedLines();
    auto itFirstStep = std::find_if(vecWanted.begin(), vecWanted.end(), [](const std::string& p_strLine) {
        return p_strLine.rfind("== ", 0) == 0;
    });
    expectLines(std::vector<std::string>(vecWanted.begin(), itFirstStep), stRun.errLines(), "standard error");
    expectLines(std::vector<std::string>(itFirstStep, vecWanted.end()), stRun.outLines(), "standard output");

    // The reset wrote every scheme afresh from the factory values: scheme 0
    // enabled all day, the others disabled, nothing else left of the tour.
    std::vector<KeyVal> vecFirst = simtest::schemeRecords("/mnt/mtd/code/config_file/sensor0.cfg");
    ASSERT_EQ(85u, vecFirst.size());
    EXPECT_EQ(1u, simtest::valueOf(vecFirst, KEY_SCHEME_ENABLE));
    EXPECT_EQ(24u, simtest::valueOf(vecFirst, KEY_SCHEME_END_HOUR));
    EXPECT_EQ(50u, simtest::valueOf(vecFirst, KEY_BRIGHTNESS));
    for (int i = 1; i < 4; ++i) {
        std::vector<KeyVal> vecOther =
            simtest::schemeRecords("/mnt/mtd/code/config_file/sensor" + std::to_string(i) + ".cfg");
        ASSERT_EQ(vecFirst.size(), vecOther.size()) << i;
        EXPECT_EQ(0u, vecOther[0].value) << i;
        for (size_t k = 1; k < vecOther.size(); ++k)
            EXPECT_TRUE(vecOther[k].key == vecFirst[k].key && vecOther[k].value == vecFirst[k].value)
                << "scheme " << i << " record " << k;
    }
    EXPECT_FALSE(vt::fileExists("/mnt/mtd/code/config_file/sensor4.cfg")) << "the default scheme has no file";
    EXPECT_EQ(std::string("\x08\0\0\0", 4), vt::readFile("/mnt/mtd/code/config_file/snsversion.cfg"));
    EXPECT_FALSE(vt::fileExists("/mnt/mtd/sign/Debug.sign"));
    EXPECT_TRUE(vt::fileExists("/mnt/vtsim-state"));
    for (const auto& file : simtest::snapshot("/mnt"))
        EXPECT_EQ(std::string::npos, file.first.find(".vtsim-new")) << file.first;
}

}  // namespace
