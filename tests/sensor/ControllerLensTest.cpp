// Lens, PTZ and status pass-throughs: the ISP commands each one sends, the
// zoom ratio read back, and that nothing of it is stored.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

using vt::Sets;

class LensTest : public vt::ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        startManual();
    }
};

// The call takes the controller as an argument, so the table of cases needs no access to the
// fixture. The expected sets are compared in order.
struct PassCase {
    const char* name;
    std::function<bool(ISensorController&)> fnCall;
    Sets expected;
};

TEST_F(LensTest, EachOperationSendsItsCommandsInOrder)
{
    // A nudge is two commands: focus first sets 1536 to 1 and iris sets 16 to 3, and only then
    // does the step follow. The zoom steps and the direct values need no mode and send one
    // command.
    const PassCase cases[] = {
        {"focusFar", [](ISensorController& c) { return c.focusFar(); }, {{1536, 1}, {1554, 1}}},
        {"focusNear", [](ISensorController& c) { return c.focusNear(); }, {{1536, 1}, {1553, 1}}},
        {"irisUp", [](ISensorController& c) { return c.irisUp(); }, {{16, 3}, {83, 1}}},
        {"irisDown", [](ISensorController& c) { return c.irisDown(); }, {{16, 3}, {84, 1}}},
        {"zoomIn", [](ISensorController& c) { return c.zoomIn(); }, {{1569, 1}}},
        {"zoomOut", [](ISensorController& c) { return c.zoomOut(); }, {{1570, 1}}},
        {"setZoomValue", [](ISensorController& c) { return c.setZoomValue(20480); }, {{1568, 20480}}},
        {"setFocusValue", [](ISensorController& c) { return c.setFocusValue(7); }, {{1552, 7}}},
        {"setFocusMode", [](ISensorController& c) { return c.setFocusMode(2); }, {{1536, 2}}},
        {"setPTZRunState", [](ISensorController& c) { return c.setPTZRunState(1); }, {{1632, 1}}},
    };
    for (const PassCase& c : cases) {
        isp_sim::clearCallLog();
        EXPECT_TRUE(c.fnCall(m_objController)) << c.name;
        EXPECT_EQ(c.expected, vt::sentSets()) << c.name;
    }
    // The calls above changed both modes in the ISP, yet the scheme still holds 0: these
    // operations go past the store, so the next switch is not affected by them.
    EXPECT_EQ(0u, cached(0, KEY_EXPOSE_MODE)) << "nothing is stored";
    EXPECT_EQ(0u, cached(0, KEY_AUTO_FOCUS_MODE));
}

TEST_F(LensTest, ANudgeWhoseModeFailsMakesNoStep)
{
    // The log keeps the refused mode command but no 1554 after it, so the lens is not moved in a
    // mode that was not set.
    isp_sim::failOnce(1536, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(m_objController.focusFar());
    EXPECT_EQ((std::vector<int32_t>{1536}), vt::sentCommands());
    // Now the mode is accepted and the step itself fails; that has to surface as false as well.
    isp_sim::failOnce(84, IA_CMD_OPT_SET, -1);
    EXPECT_FALSE(m_objController.irisDown());
}

TEST_F(LensTest, TheZoomRatioGrowsLinearlyBetweenTheFactorsOfTheTable)
{
    const struct {
        int32_t nPosition;
        int nRatio;
    } cases[] = {{16384, 1000}, {24576, 2000}, {20480, 1500},  {16385, 1001}, {31424, 16000},
                 {0, 1000},     {27264, 3000}, {31425, 16000}, {-5, 16000}};
    // Ratios are in thousandths. 20480 lies halfway between 16384 (1000) and 24576 (2000) and
    // gives 1500; 16385 works out at 1000.12 and gives 1001, so fractions go up. Positions outside
    // the table take the value of its nearest end, except that -5 gives 16000, like a position
    // past the far end.
    for (const auto& c : cases) {
        isp_sim::setValue(KEY_MZ_POSITION, c.nPosition);
        int nPosition = 0;
        // No valid ratio is negative, so a ratio that was never written would show up in the
        // comparison.
        int nRatio = -1;
        EXPECT_TRUE(m_objController.getZoomValue(nPosition, nRatio));
        EXPECT_EQ(c.nPosition, nPosition);
        EXPECT_EQ(c.nRatio, nRatio) << "position " << c.nPosition;
    }
    isp_sim::failOnce(KEY_MZ_POSITION, IA_CMD_OPT_GET, -1);
    int nPosition = 1;
    int nRatio = 2;
    EXPECT_FALSE(m_objController.getZoomValue(nPosition, nRatio));
    // Callers keep their previous ratio when the position cannot be read, so they have to check
    // the return value before using it.
    EXPECT_EQ(2, nRatio) << "not written on failure";
}

TEST_F(LensTest, QueriesReadTheIsp)
{
    isp_sim::setValue(KEY_MF_POSITION, 321);
    isp_sim::setValue(KEY_AUTO_FOCUS_MODE, 2);
    isp_sim::setExecStatus(1569, 1);
    int nValue = 0;
    EXPECT_TRUE(m_objController.getFocusValue(nValue));
    EXPECT_EQ(321, nValue);
    EXPECT_TRUE(m_objController.getFocusMode(nValue));
    EXPECT_EQ(2, nValue);
    EXPECT_TRUE(m_objController.getCmdExecStatus(1569, nValue));
    EXPECT_EQ(1, nValue) << "the zoom still moving";
    // The execution status is asked with an option of its own, so failing it leaves plain reads
    // and sets of 1569 unaffected.
    isp_sim::failOnce(1569, IA_CMD_OPT_GET_EXEC_STATUS, -1);
    EXPECT_FALSE(m_objController.getCmdExecStatus(1569, nValue));
    EXPECT_EQ(17, m_objController.getSensorType());
    isp_sim::clearCallLog();
    m_objController.printDebugMsg();
    // Printing must cause no ISP traffic.
    EXPECT_TRUE(isp_sim::callLog().empty());
}

TEST_F(LensTest, TheStatusIsSetOnceInitHasCompletedAndStaysAfterUinit)
{
    // The status tells that an init has completed at some time, not that the controller is running
    // now: uinit leaves it true, so it cannot be used to decide whether the tables still exist.
    ISensorController objFresh;
    EXPECT_FALSE(objFresh.getSensorStatus());
    EXPECT_TRUE(m_objController.getSensorStatus());
    stop();
    EXPECT_TRUE(m_objController.getSensorStatus());
}

}  // namespace
