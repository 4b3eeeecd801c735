// Lens, PTZ and status pass-throughs: one or two ISP commands each, turned
// into a bool. They bypass the key-command table, the stored values, the
// busy flags and the controller lock; a temporary mode they set on the ISP
// is undone with restoreAeMode.

#include "ControllerState.h"
#include "ISensorController.h"
#include "SensorKeys.h"
#include "SensorReport.h"
#include "sensor.h"

namespace {

constexpr int kFocusModeForNudge = 1;
constexpr int kExposeModeForNudge = 3;

// Motor positions of the optical zoom factors 1x to 16x.
const u32 kZoomTable[] = {16384, 24576, 27264, 28672, 29056, 29440, 29728, 30016,
                          30208, 30400, 30560, 30720, 30912, 31104, 31232, 31424};
constexpr u32 kZoomSteps = sizeof(kZoomTable) / sizeof(kZoomTable[0]);

// The zoom factor in thousandths at motor position p, linear between two
// factors. Beyond the last position the lens is at its longest: 16x.
u32 zoomRatio(u32 p)
{
    if (p <= kZoomTable[0])
        return 1000;
    for (u32 k = 1; k < kZoomSteps; ++k) {
        if (p > kZoomTable[k])
            continue;
        return 1000 * (k + 1) - ((kZoomTable[k] - p) * 1000) / (kZoomTable[k] - kZoomTable[k - 1]);
    }
    return 1000 * kZoomSteps;
}

}  // namespace

// A mode for the ISP, then one step: the step only when the mode was taken.
bool ISensorController::sendTwo(u32 p_nModeCmd, int p_nMode, u32 p_nStepCmd)
{
    int nMode = p_nMode;
    if (SNS_SUCCESS != doIaCmd(p_nModeCmd, IA_CMD_OPT_SET, &nMode))
        return false;
    int nStep = 1;
    return SNS_SUCCESS == doIaCmd(p_nStepCmd, IA_CMD_OPT_SET, &nStep);
}

bool ISensorController::focusFar() { return sendTwo(KEY_AUTO_FOCUS_MODE, kFocusModeForNudge, KEY_FOCUS_FAR); }
bool ISensorController::focusNear()
{
    return sendTwo(KEY_AUTO_FOCUS_MODE, kFocusModeForNudge, KEY_FOCUS_NEAR);
}
bool ISensorController::irisUp() { return sendTwo(KEY_EXPOSE_MODE, kExposeModeForNudge, IA_CMD_IRIS_UP); }
bool ISensorController::irisDown() { return sendTwo(KEY_EXPOSE_MODE, kExposeModeForNudge, IA_CMD_IRIS_DOWN); }

bool ISensorController::zoomIn()
{
    int nStep = 1;
    return SNS_SUCCESS == doIaCmd(KEY_ZOOM_IN, IA_CMD_OPT_SET, &nStep);
}

bool ISensorController::zoomOut()
{
    int nStep = 1;
    return SNS_SUCCESS == doIaCmd(KEY_ZOOM_OUT, IA_CMD_OPT_SET, &nStep);
}

bool ISensorController::setZoomValue(int p_nPosition)
{
    return SNS_SUCCESS == doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_SET, &p_nPosition);
}

// The zoom motor position, and the zoom factor in thousandths (1000 is 1x).
bool ISensorController::getZoomValue(int& p_nPosition, int& p_nRatio)
{
    if (SNS_SUCCESS != doIaCmd(KEY_MZ_POSITION, IA_CMD_OPT_GET, &p_nPosition))
        return false;
    p_nRatio = static_cast<int>(zoomRatio(static_cast<u32>(p_nPosition)));
    return true;
}

bool ISensorController::setFocusValue(int p_nPosition)
{
    return SNS_SUCCESS == doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_SET, &p_nPosition);
}

bool ISensorController::getFocusValue(int& p_nPosition)
{
    return SNS_SUCCESS == doIaCmd(KEY_MF_POSITION, IA_CMD_OPT_GET, &p_nPosition);
}

bool ISensorController::setFocusMode(int p_nMode)
{
    return SNS_SUCCESS == doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_SET, &p_nMode);
}

bool ISensorController::getFocusMode(int& p_nMode)
{
    return SNS_SUCCESS == doIaCmd(KEY_AUTO_FOCUS_MODE, IA_CMD_OPT_GET, &p_nMode);
}

bool ISensorController::setPTZRunState(int p_nState)
{
    return SNS_SUCCESS == doIaCmd(IA_CMD_PTZ_RUN_STATE, IA_CMD_OPT_SET, &p_nState);
}

// Whether the ISP has finished command p_nCmd (a lens move, say).
bool ISensorController::getCmdExecStatus(int p_nCmd, int& p_nValue)
{
    if (SNS_SUCCESS != doIaCmd(static_cast<u32>(p_nCmd), IA_CMD_OPT_GET_EXEC_STATUS, &p_nValue))
        return false;
    SNS_DEBUG("=================  get exec status cmd(0x%x)       value(%d)   ======================\n",
              p_nCmd, p_nValue);
    return true;
}

// The module id of the configuration names the sensor type. A reset clears
// and refills the configuration record while this runs without a lock, so
// the id is read from the copy init publishes once the record is whole.
int ISensorController::getSensorType() { return publishedSensorType(); }

// True once init has completed; false again while a reset re-runs it.
bool ISensorController::getSensorStatus() { return flagSet(inited_flag); }

void ISensorController::printDebugMsg() {}
