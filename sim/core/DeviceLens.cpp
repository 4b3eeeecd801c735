/*
 * Passes lens and day/night requests to the sensor controller and brings back its readings. Each
 * method asks m_objCore for the controller anew, because a power cut replaces it and a kept
 * reference would dangle. Commands return the controller's bool as it is, while readings turn a
 * false into a SimError, so a value that comes back is one the controller gave.
 */
#include "DeviceLens.h"

#include "ISensorController.h"
#include "SimError.h"

namespace vtsim {

bool DeviceLens::focusFar() { return m_objCore.controller().focusFar(); }
bool DeviceLens::focusNear() { return m_objCore.controller().focusNear(); }
bool DeviceLens::irisUp() { return m_objCore.controller().irisUp(); }
bool DeviceLens::irisDown() { return m_objCore.controller().irisDown(); }
bool DeviceLens::zoomIn() { return m_objCore.controller().zoomIn(); }
bool DeviceLens::zoomOut() { return m_objCore.controller().zoomOut(); }
bool DeviceLens::setZoom(int p_nPosition) { return m_objCore.controller().setZoomValue(p_nPosition); }
bool DeviceLens::setFocus(int p_nPosition) { return m_objCore.controller().setFocusValue(p_nPosition); }
bool DeviceLens::setFocusMode(int p_nMode) { return m_objCore.controller().setFocusMode(p_nMode); }
bool DeviceLens::setPtzRunState(int p_nState) { return m_objCore.controller().setPTZRunState(p_nState); }

ZoomState DeviceLens::zoom()
{
    ZoomState stZoom;
    if (!m_objCore.controller().getZoomValue(stZoom.nPosition, stZoom.nRatio))
        throw SimError("the ISP refused to tell the zoom position");
    return stZoom;
}

FocusState DeviceLens::focus()
{
    FocusState stFocus;
    // The mode is asked for only once the position has been given; if either fails, the whole
    // reading is dropped.
    if (!m_objCore.controller().getFocusValue(stFocus.nPosition) ||
        !m_objCore.controller().getFocusMode(stFocus.nMode))
        throw SimError("the ISP refused to tell the focus");
    return stFocus;
}

int DeviceLens::execStatus(int p_nCmd)
{
    int nStatus = 0;
    // The bool says whether the query was answered; the command's own status comes back in
    // nStatus.
    if (!m_objCore.controller().getCmdExecStatus(p_nCmd, nStatus))
        throw SimError("the ISP refused the status of command " + std::to_string(p_nCmd));
    return nStatus;
}

int DeviceLens::dayNightMode()
{
    int nMode = 0;
    if (!m_objCore.controller().getDNMode(nMode))
        throw SimError("the ISP refused to tell the day/night mode");
    return nMode;
}

}  // namespace vtsim
