#pragma once
// The motorised lens, the pan/tilt unit and the ISP's status queries, as
// the library passes them on: nothing they send is stored in a scheme.

#include "DeviceCore.h"

namespace vtsim {

struct ZoomState {
    int nPosition = 0;
    int nRatio = 0;  // zoom factor in thousandths
};

struct FocusState {
    int nPosition = 0;
    int nMode = 0;
};

class DeviceLens {
public:
    explicit DeviceLens(DeviceCore& p_objCore) : m_objCore(p_objCore) {}

    // False when the ISP refused; the readings throw SimError.
    bool focusFar();
    bool focusNear();
    bool irisUp();
    bool irisDown();
    bool zoomIn();
    bool zoomOut();
    bool setZoom(int p_nPosition);
    ZoomState zoom();
    bool setFocus(int p_nPosition);
    bool setFocusMode(int p_nMode);
    FocusState focus();
    bool setPtzRunState(int p_nState);
    int execStatus(int p_nCmd);
    int dayNightMode();

private:
    DeviceCore& m_objCore;
};

}  // namespace vtsim
