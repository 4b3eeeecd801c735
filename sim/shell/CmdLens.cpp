// Commands on the motorised lens, the pan/tilt unit and the ISP's status
// queries; they bypass the schemes, nothing they send is stored.

#include "Commands.h"
#include "SensorKeys.h"
#include "TextParse.h"
#include "ia_ioctrl.h"

namespace vtsim {

namespace {

// Callers make the device call inside the argument list, so it has already happened when this
// runs; here its answer becomes either a line or an error. The error is a SimError, which lets
// expectError accept a refusal by the ISP.
void done(Session& p_objSession, bool p_bAccepted, const std::string& p_strWhat)
{
    if (!p_bAccepted)
        throw SimError("the ISP refused " + p_strWhat);
    p_objSession.line(p_strWhat + ": done");
}

// The ratio comes in thousandths: 2050 gives 2050 / 1000 = 2 and 2050 % 1000 = 50, shown as
// "2.050x". The padding to three digits matters, as "2.50x" would be another ratio.
std::string ratioText(int p_nRatio)
{
    char szRatio[32];
    snprintf(szRatio, sizeof(szRatio), "%d.%03dx", p_nRatio / 1000, p_nRatio % 1000);
    return szRatio;
}

}  // namespace

namespace cmd {

void focus(Session& p_objSession, Args& p_objArgs)
{
    DeviceLens& objLens = p_objSession.device().lens();
    if (!p_objArgs.has(0)) {
        FocusState stFocus = objLens.focus();
        p_objSession.line("focus position " + std::to_string(stFocus.nPosition) + ", mode " +
                          p_objSession.keys().formatValue(KEY_AUTO_FOCUS_MODE, stFocus.nMode));
        return;
    }
    const std::string& strWhat = p_objArgs.at(0, "far|near|pos|mode");
    if (strWhat == "far" || strWhat == "near") {
        p_objArgs.atMost(1);
        bool bFar = strWhat == "far";
        done(p_objSession, bFar ? objLens.focusFar() : objLens.focusNear(),
             "focus " + strWhat + " (focus mode 1 on the ISP until restore-ae)");
        return;
    }
    if (strWhat == "pos" || strWhat == "mode") {
        int nValue = requireInt32(p_objArgs.at(1, "N"), "N");
        p_objArgs.atMost(2);
        bool bPos = strWhat == "pos";
        done(p_objSession, bPos ? objLens.setFocus(nValue) : objLens.setFocusMode(nValue),
             "focus " + strWhat + " " + std::to_string(nValue));
        return;
    }
    p_objArgs.fail(quoted(strWhat) + " is not far, near, pos or mode");
}

void zoom(Session& p_objSession, Args& p_objArgs)
{
    DeviceLens& objLens = p_objSession.device().lens();
    if (!p_objArgs.has(0)) {
        ZoomState stZoom = objLens.zoom();
        p_objSession.line("zoom position " + std::to_string(stZoom.nPosition) + ", ratio " +
                          ratioText(stZoom.nRatio));
        return;
    }
    const std::string& strWhat = p_objArgs.at(0, "in|out|pos");
    if (strWhat == "in" || strWhat == "out") {
        p_objArgs.atMost(1);
        done(p_objSession, strWhat == "in" ? objLens.zoomIn() : objLens.zoomOut(), "zoom " + strWhat);
        return;
    }
    if (strWhat == "pos") {
        int nPosition = requireInt32(p_objArgs.at(1, "N"), "N");
        p_objArgs.atMost(2);
        done(p_objSession, objLens.setZoom(nPosition), "zoom position " + std::to_string(nPosition));
        return;
    }
    p_objArgs.fail(quoted(strWhat) + " is not in, out or pos");
}

void iris(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWhat = p_objArgs.at(0, "up|down");
    p_objArgs.atMost(1);
    if (strWhat != "up" && strWhat != "down")
        p_objArgs.fail(quoted(strWhat) + " is not up or down");
    DeviceLens& objLens = p_objSession.device().lens();
    done(p_objSession, strWhat == "up" ? objLens.irisUp() : objLens.irisDown(),
         "iris " + strWhat + " (exposure mode 3 on the ISP until restore-ae)");
}

void ptz(Session& p_objSession, Args& p_objArgs)
{
    int nState = requireInt32(p_objArgs.at(0, "STATE"), "STATE");
    p_objArgs.atMost(1);
    done(p_objSession, p_objSession.device().lens().setPtzRunState(nState),
         "PTZ run state " + std::to_string(nState));
}

void execStatus(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWhat = p_objArgs.at(0, "KEY|CMD");
    p_objArgs.atMost(1);
    int64_t nCmd = 0;
    std::string strLabel;
    if (parseInteger(strWhat, INT32_MIN, INT32_MAX, nCmd)) {
        const KeyInfo* pKey = p_objSession.keys().byIspCmd(static_cast<u32>(nCmd));
        strLabel = "command " + strWhat + (pKey != nullptr ? " (" + pKey->strName + ")" : "");
    } else {
        const KeyInfo& stKey = p_objSession.keys().resolve(strWhat);
        if (stKey.nIspCmd == 0)
            p_objArgs.fail(stKey.strName + " is never sent to the ISP");
        nCmd = stKey.nIspCmd;
        strLabel = "command " + std::to_string(nCmd) + " (" + stKey.strName + ")";
    }
    int nStatus = p_objSession.device().lens().execStatus(static_cast<int>(nCmd));
    p_objSession.line(strLabel + ": execution status " + std::to_string(nStatus));
}

void dayNight(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    int nMode = p_objSession.device().lens().dayNightMode();
    p_objSession.line("day/night mode " + std::to_string(nMode) + " (ISP command " +
                      std::to_string(IA_CMD_DN_STATE) + ")");
}

}  // namespace cmd

}  // namespace vtsim
