// The camera application's own calls, as it makes them: host calls one
// public operation of the controller with the arguments given, without the
// settings page's checks (any key number, any 32-bit value), and shows what
// it returned; expect-result checks that. The expect commands beside it
// look at what the other expect commands do not reach: any scheme's stored
// values, an ISP command without a key, whether a file is there, the
// version file and the error log. Like every expect command they change
// nothing and call the ISP for nothing.

#include <fstream>

#include "Commands.h"
#include "DeviceState.h"
#include "Folders.h"
#include "ISensorController.h"
#include "TextParse.h"

namespace vtsim {

namespace {

const char* const kErrorLog = "/mnt/mtd/log/SensorError.log";

// A key as the host gives it: a number (any, also one the table lacks) or
// a KEY_ name.
u32 hostKey(Session& p_objSession, const std::string& p_strKey)
{
    if (isDecimalInteger(p_strKey))
        return static_cast<u32>(requireInteger(p_strKey, INT32_MIN, UINT32_MAX, "KEY"));
    return p_objSession.keys().resolve(p_strKey).nKey;
}

// A value as the host passes it: any 32-bit number, or an item name of the key.
u32 hostValue(Session& p_objSession, u32 p_nKey, const std::string& p_strValue)
{
    if (isDecimalInteger(p_strValue))
        return static_cast<u32>(requireInteger(p_strValue, INT32_MIN, UINT32_MAX, "VALUE"));
    const KeyInfo* pKey = p_objSession.keys().byKey(p_nKey);
    if (pKey == nullptr)
        throw SimError("VALUE " + quoted(p_strValue) + " is not a decimal number");
    return static_cast<u32>(p_objSession.keys().parseValue(*pKey, p_strValue));
}

std::string boolText(bool p_bResult) { return p_bResult ? "true" : "false"; }

void answer(Session& p_objSession, const std::string& p_strCall, const std::string& p_strResult)
{
    p_objSession.device().host().noteResult(p_strResult);
    p_objSession.line(p_strCall + " = " + p_strResult);
}

// The scheme, 0 .. the default scheme, of an expect command.
u32 schemeArg(Session& p_objSession, Args& p_objArgs, size_t p_nIndex)
{
    return static_cast<u32>(
        requireInteger(p_objArgs.at(p_nIndex, "N"), 0, p_objSession.device().core().schemeSum(), "N"));
}

[[noreturn]] void expected(const std::string& p_strWhat, const std::string& p_strGot)
{
    throw ExpectationFailed("expected " + p_strWhat + ", got " + p_strGot);
}

// Lines of the error log and its backups that hold the text.
int logLines(const std::string& p_strText)
{
    int nCount = 0;
    for (const char* pszSuffix : {"", ".1", ".2", ".3"}) {
        std::ifstream objLog(std::string(kErrorLog) + pszSuffix);
        std::string strLine;
        while (std::getline(objLog, strLine))
            if (strLine.find(p_strText) != std::string::npos)
                ++nCount;
    }
    return nCount;
}

}  // namespace

namespace cmd {

void host(Session& p_objSession, Args& p_objArgs)
{
    ISensorController& objController = p_objSession.device().host().controller();
    const std::string strOp = p_objArgs.at(0, "OPERATION");
    if (strOp == "set" || strOp == "set-array" || strOp == "set-text") {
        bool bCache = !p_objArgs.flag("-n");
        const char* pszCache = bCache ? "cache" : "no cache";
        if (strOp == "set") {
            u32 nKey = hostKey(p_objSession, p_objArgs.at(1, "KEY"));
            u32 nValue = hostValue(p_objSession, nKey, p_objArgs.at(2, "VALUE"));
            p_objArgs.atMost(3);
            int nResult =
                objController.setParameter(static_cast<int>(nKey), static_cast<int>(nValue), bCache);
            answer(p_objSession,
                   "setParameter(" + std::to_string(nKey) + ", " +
                       std::to_string(static_cast<int32_t>(nValue)) + ", " + pszCache + ")",
                   std::to_string(nResult));
        } else if (strOp == "set-array") {
            // The array form takes no lock of the controller: against the
            // sensor thread's switches only while that thread stands still.
            if (!p_objSession.device().core().stepped())
                p_objArgs.fail(
                    "set-array applies records without the controller's lock: only on a test device "
                    "(--stepped), whose sensor thread moves only when the script waits");
            std::vector<std::string> vecWords = p_objArgs.from(1);
            if (vecWords.empty() || vecWords.size() % 2 != 0)
                p_objArgs.fail("give the records as KEY VALUE pairs");
            std::vector<KeyVal> vecRecords;
            for (size_t i = 0; i < vecWords.size(); i += 2) {
                u32 nKey = hostKey(p_objSession, vecWords[i]);
                vecRecords.push_back({nKey, hostValue(p_objSession, nKey, vecWords[i + 1])});
            }
            int nResult =
                objController.setParameters(vecRecords.data(), static_cast<u32>(vecRecords.size()), bCache);
            answer(p_objSession,
                   "setParameters(" + std::to_string(vecRecords.size()) + " records, " + pszCache + ")",
                   std::to_string(nResult));
        } else {
            const std::string& strText = p_objArgs.at(1, "TEXT");
            p_objArgs.atMost(2);
            int nResult = objController.setParameters(strText, bCache);
            answer(p_objSession, "setParameters(" + shown(strText) + ", " + pszCache + ")",
                   std::to_string(nResult));
        }
    } else if (strOp == "get") {
        u32 nKey = hostKey(p_objSession, p_objArgs.at(1, "KEY"));
        p_objArgs.atMost(2);
        int nValue = 0;
        bool bRead = objController.getParameter(static_cast<int>(nKey), nValue);
        answer(p_objSession, "getParameter(" + std::to_string(nKey) + ")",
               bRead ? std::to_string(nValue) : "false");
    } else if (strOp == "all") {
        p_objArgs.atMost(1);
        std::string strText;
        bool bRead = objController.getAllParameters(strText);
        answer(p_objSession, "getAllParameters", bRead ? strText : "false");
    } else if (strOp == "restore") {
        u32 nKey = hostKey(p_objSession, p_objArgs.at(1, "KEY"));
        p_objArgs.atMost(2);
        answer(p_objSession, "restore(" + std::to_string(nKey) + ")",
               std::to_string(objController.restore(static_cast<int>(nKey))));
    } else if (strOp == "scheme" || strOp == "mode") {
        int nValue = requireInt32(p_objArgs.at(1, strOp == "scheme" ? "N" : "MODE"), "N");
        p_objArgs.atMost(2);
        bool bResult =
            strOp == "scheme" ? objController.setParamScheme(nValue) : objController.setParamMode(nValue);
        answer(p_objSession,
               std::string(strOp == "scheme" ? "setParamScheme(" : "setParamMode(") + std::to_string(nValue) +
                   ")",
               boolText(bResult));
    } else if (strOp == "flush") {
        p_objArgs.atMost(1);
        answer(p_objSession, "flush", std::to_string(objController.flush()));
    } else if (strOp == "revert") {
        p_objArgs.atMost(1);
        answer(p_objSession, "resetToLastParameters", boolText(objController.resetToLastParameters()));
    } else if (strOp == "reset") {
        p_objArgs.atMost(1);
        answer(p_objSession, "resetParameters", boolText(objController.resetParameters()));
    } else {
        p_objArgs.fail(
            quoted(strOp) +
            " is not set, set-array, set-text, get, all, restore, scheme, mode, flush, revert or reset");
    }
    // What the video module was told meanwhile.
    p_objSession.showPending();
}

void expectResult(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWanted = p_objArgs.at(0, "RESULT");
    p_objArgs.atMost(1);
    std::string strResult;
    if (!p_objSession.device().host().lastResult(strResult))
        p_objArgs.fail("no host command has run yet");
    if (strResult != strWanted)
        expected("the last host call to return " + shown(strWanted), shown(strResult));
    p_objSession.line("ok: the last host call returned " + shown(strResult));
}

void expectStored(Session& p_objSession, Args& p_objArgs)
{
    SimDevice& objDevice = p_objSession.device();
    if (!objDevice.core().stepped())
        p_objArgs.fail("the stored values of every scheme are read without a lock: only on a test device "
                       "(--stepped), whose sensor thread moves only when the script waits");
    u32 nScheme = schemeArg(p_objSession, p_objArgs, 0);
    u32 nKey = hostKey(p_objSession, p_objArgs.at(1, "KEY"));
    int32_t nWanted = static_cast<int32_t>(hostValue(p_objSession, nKey, p_objArgs.at(2, "VALUE")));
    p_objArgs.atMost(3);
    std::string strWhat = p_objSession.keys().label(nKey) + " = " +
                          p_objSession.keys().formatValue(nKey, nWanted) + " stored in scheme " +
                          p_objSession.schemeName(static_cast<int>(nScheme));
    u32 nStored = 0;
    if (objDevice.host().controller().getKeyValFromCache(nScheme, nKey, nStored) < 0)
        expected(strWhat, "no such key in the scheme");
    if (static_cast<int32_t>(nStored) != nWanted)
        expected(strWhat, p_objSession.keys().formatValue(nKey, static_cast<int32_t>(nStored)));
    p_objSession.line("ok: " + strWhat);
}

void expectCommand(Session& p_objSession, Args& p_objArgs)
{
    int32_t nCmd = requireInt32(p_objArgs.at(0, "CMD"), "CMD");
    int32_t nWanted = requireInt32(p_objArgs.at(1, "VALUE"), "VALUE");
    p_objArgs.atMost(2);
    int32_t nHeld = p_objSession.device().isp().holds(static_cast<u32>(nCmd));
    std::string strWhat =
        "the ISP to hold " + std::to_string(nWanted) + " for command " + std::to_string(nCmd);
    if (nHeld != nWanted)
        expected(strWhat, std::to_string(nHeld));
    p_objSession.line("ok: " + strWhat);
}

void expectFile(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWhich = p_objArgs.at(0, "N|version");
    std::string strPath =
        strWhich == "version"
            ? std::string(devicepath::kVersionFile)
            : schemeFile(static_cast<int>(requireInteger(
                  strWhich, 0, static_cast<int64_t>(p_objSession.device().core().schemeSum()) - 1,
                  "N|version")));
    const std::string& strState = p_objArgs.at(1, "missing|present");
    p_objArgs.atMost(2);
    if (strState != "missing" && strState != "present")
        p_objArgs.fail(quoted(strState) + " is not missing or present");
    bool bPresent = vt::fileExists(strPath);
    if (bPresent != (strState == "present"))
        expected(strPath + " " + strState, bPresent ? "present" : "missing");
    p_objSession.line("ok: " + strPath + " " + strState);
}

void expectVersion(Session& p_objSession, Args& p_objArgs)
{
    int32_t nWanted = requireInt32(p_objArgs.at(0, "VERSION"), "VERSION");
    p_objArgs.atMost(1);
    u32 nVersion = 0;
    std::string strWhat =
        std::string(devicepath::kVersionFile) + " to hold version " + std::to_string(nWanted);
    if (!readVersion(nVersion))
        expected(strWhat, "no version file");
    if (static_cast<int32_t>(nVersion) != nWanted)
        expected(strWhat, "version " + std::to_string(nVersion));
    p_objSession.line("ok: version " + std::to_string(nVersion));
}

void expectErrlog(Session& p_objSession, Args& p_objArgs)
{
    int nWanted = static_cast<int>(requireInteger(p_objArgs.at(0, "COUNT"), 0, INT32_MAX, "COUNT"));
    const std::string& strText = p_objArgs.at(1, "TEXT");
    p_objArgs.atMost(2);
    int nLines = logLines(strText);
    std::string strWhat = std::to_string(nWanted) + " lines of the error log holding " + quoted(strText);
    if (nLines != nWanted)
        expected(strWhat, std::to_string(nLines));
    p_objSession.line("ok: " + strWhat);
}

}  // namespace cmd

}  // namespace vtsim
