// What a camera meets in the field, on demand: a flash that is read-only or
// full, a scheme or version file changed behind the library's back, a
// video module that refuses a key, a power cut between two operations, and
// the sensor thread's passes one at a time on a test device. The ISP's own
// refusals are the isp command's.

#include <unistd.h>

#include "Commands.h"
#include "DeviceState.h"
#include "TextParse.h"

namespace vtsim {

namespace {

const char* const kErrorLogs[] = {"/mnt/mtd/log/SensorError.log", "/mnt/mtd/log/SensorError.log.1",
                                  "/mnt/mtd/log/SensorError.log.2", "/mnt/mtd/log/SensorError.log.3"};

}  // namespace

namespace cmd {

void flash(Session& p_objSession, Args& p_objArgs)
{
    SimDevice& objDevice = p_objSession.device();
    if (p_objArgs.has(0)) {
        const std::string& strFault = p_objArgs.at(0, "ok|readonly|full");
        p_objArgs.atMost(1);
        FlashFault eFault = FlashFault::None;
        if (strFault == "readonly")
            eFault = FlashFault::ReadOnly;
        else if (strFault == "full")
            eFault = FlashFault::Full;
        else if (strFault != "ok")
            p_objArgs.fail(quoted(strFault) + " is not ok, readonly or full");
        objDevice.flash().set(eFault);
    }
    p_objSession.line(std::string("the flash folder ") + devicepath::kConfigDir + " is " +
                      flashFaultName(objDevice.flash().current()));
}

void file(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWhich = p_objArgs.at(0, "N|version");
    int nScheme = strWhich == "version"
                      ? -1
                      : static_cast<int>(requireInteger(
                            strWhich, 0, static_cast<int64_t>(p_objSession.device().core().schemeSum()) - 1,
                            "N|version"));
    const std::string& strWhat = p_objArgs.at(1, "remove|foreign|short");
    FileTamper eTamper = FileTamper::Remove;
    u32 nRecords = 0;
    if (strWhat == "short") {
        eTamper = FileTamper::Short;
        nRecords = static_cast<u32>(requireInteger(p_objArgs.at(2, "RECORDS"), 0, INT32_MAX, "RECORDS"));
        p_objArgs.atMost(3);
    } else {
        p_objArgs.atMost(2);
        if (strWhat == "foreign")
            eTamper = FileTamper::Foreign;
        else if (strWhat != "remove")
            p_objArgs.fail(quoted(strWhat) + " is not remove, foreign or short");
    }
    tamperFile(nScheme, eTamper, nRecords);
    std::string strFile = nScheme < 0 ? devicepath::kVersionFile : schemeFile(nScheme);
    if (eTamper == FileTamper::Remove)
        p_objSession.line(strFile + " removed");
    else if (eTamper == FileTamper::Foreign)
        p_objSession.line(strFile +
                          (nScheme < 0 ? " holds version 7" : " holds its records in reverse order"));
    else
        p_objSession.line(strFile + " cut to " + std::to_string(nRecords) + " records");
}

void video(Session& p_objSession, Args& p_objArgs)
{
    VideoGate& objGate = p_objSession.device().videoGate();
    std::string strWhat = p_objArgs.has(0) ? p_objArgs.at(0, "accept|refuse") : "";
    if (strWhat == "refuse") {
        const KeyInfo& stKey = p_objSession.keys().resolve(p_objArgs.at(1, "KEY"));
        int32_t nResult = requireInt32(p_objArgs.at(2, "RESULT"), "RESULT");
        p_objArgs.atMost(3);
        if (stKey.nIspCmd == 0)
            p_objArgs.fail(p_objSession.keys().label(stKey.nKey) + " is never told to the video module");
        if (nResult == 0)
            p_objArgs.fail("RESULT: 0 is acceptance, not a refusal");
        objGate.refuse(static_cast<int>(stKey.nIspCmd), nResult);
    } else if (strWhat == "accept") {
        p_objArgs.atMost(1);
        objGate.acceptAll();
    } else if (!strWhat.empty()) {
        p_objArgs.fail(quoted(strWhat) + " is not accept or refuse");
    }
    std::vector<std::pair<int, int>> vecRefusals = objGate.refusals();
    if (vecRefusals.empty())
        p_objSession.line("the video module accepts every notification");
    for (const auto& [nCmd, nResult] : vecRefusals)
        p_objSession.print("the video module refuses command %d with %d", nCmd, nResult);
}

void powerCut(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    SimDevice& objDevice = p_objSession.device();
    objDevice.core().powerCut();
    p_objSession.showPending();
    p_objSession.line("power cut: the camera started again on its flash; scheme " +
                      p_objSession.schemeName(objDevice.core().scheme()) + ", mode " +
                      (objDevice.core().mode() == 1 ? "automatic" : "manual"));
}

void pass(Session& p_objSession, Args& p_objArgs)
{
    long long nPasses = p_objArgs.has(0) ? requireInteger(p_objArgs.at(0, "N"), 1, 100000, "N") : 1;
    p_objArgs.atMost(1);
    SimDevice& objDevice = p_objSession.device();
    if (!objDevice.core().stepped())
        p_objArgs.fail("the sensor thread makes its passes by itself: only a test device (--stepped) makes "
                       "them one at a time");
    for (long long i = 0; i < nPasses; ++i) {
        objDevice.core().stepPass();
        p_objSession.showPending();
    }
}

void errlog(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWhat = p_objArgs.at(0, "clear");
    p_objArgs.atMost(1);
    if (strWhat != "clear")
        p_objArgs.fail(quoted(strWhat) + " is not clear");
    for (const char* pszLog : kErrorLogs)
        unlink(pszLog);
    p_objSession.line("the error log and its backups removed");
}

}  // namespace cmd

}  // namespace vtsim
