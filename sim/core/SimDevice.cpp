#include "SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <map>

#include <unistd.h>

#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigureParser.h"
#include "RuntimeControl.h"
#include "SensorKeyVal.h"
#include "SystemInfoParser.h"
#include "ValueRules.h"
#include "ia_ioctrl.h"
#include "sensor.h"

namespace vtsim {

namespace {

// Why flush refused a window, by its code.
std::string windowRefusal(int p_nCode)
{
    switch (p_nCode) {
    case 505: return "its start is after 24:00";
    case 506: return "its end is after 24:00";
    case 507: return "its start is not before its end";
    default: return "";
    }
}

}  // namespace

SimDevice::SimDevice(const SimOptions& p_stOptions)
    : m_stOptions(p_stOptions),
      m_pConsole(p_stOptions.bCaptureConsole ? std::make_unique<LibraryConsole>() : nullptr),
      m_objVideo(m_objEvents), m_objClock(p_stOptions.dWaitScale)
{
    try {
        start(p_stOptions);
    } catch (...) {
        if (m_bInited)
            m_pController->uinit();
        throw;
    }
}

SimDevice::~SimDevice()
{
    m_bWatching = false;
    if (m_objWatcher.joinable())
        m_objWatcher.join();
    // The thread's pass in progress ends before uinit returns; later passes
    // need not wait a whole second.
    RuntimeControl::setWaitScale(0);
    if (m_bInited)
        m_pController->uinit();
    m_pController.reset();
}

void SimDevice::start(const SimOptions& p_stOptions)
{
    m_stStart.bFirstStart = prepareDevice(p_stOptions.strFactoryDir);

    // The camera application picks its module from the module configuration
    // by the hardware the factory information names.
    MachineInfo objMachine;
    if (!SystemInfoParser::parseMachineInfo(devicepath::kMachineInfo, objMachine))
        throw SimError(std::string("cannot read the machine information ") + devicepath::kMachineInfo);
    m_stStart.strHardwareModel = objMachine.getHardwareModel();
    m_stStart.strHardwareCode = objMachine.getHardwareCode();
    m_stStart.strModuleFile =
        p_stOptions.strModuleConfig.empty() ? devicepath::kModuleConfig : p_stOptions.strModuleConfig;
    std::list<ModuleConfigure> lstModules;
    ModuleConfigureParser::parse(m_stStart.strModuleFile, m_stStart.strHardwareModel,
                                 m_stStart.strHardwareCode, lstModules);
    if (lstModules.empty())
        throw SimError("no module for hardware " + m_stStart.strHardwareModel + " " +
                       m_stStart.strHardwareCode + " in " + m_stStart.strModuleFile);
    const ModuleConfigure& objModule = lstModules.front();
    m_stStart.nModuleId = objModule.getModuleId();
    m_stStart.strDetail = objModule.getDetail();

    std::string strError;
    if (!isp_sim::loadProfile(p_stOptions.strProfile, &strError))
        throw SimError("ISP profile " + p_stOptions.strProfile + ": " + strError);

    m_pController = std::make_unique<ISensorController>();
    m_pController->setVideoStreamModule(&m_objVideo);
    auto objBegin = std::chrono::steady_clock::now();
    m_pController->init(objModule);
    m_bInited = true;
    m_stStart.dInitSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();

    m_nSchemeSum = g_stSysConf.nSchemeSum;
    m_objKeys.loadTable(g_pKeyCmdMap, g_nKeyCmdNum);
    if (!m_objKeys.loadStyle(m_pController->getUIStyleFile()))
        throw SimError("the adapted UI style does not parse");
    m_stStart.strIspVersion = cameraVersion();
    m_nSeenScheme = scheme();
    m_bWatching = true;
    m_objWatcher = std::thread([this] { watchSchemes(); });
}

void SimDevice::watchSchemes()
{
    while (m_bWatching) {
        // Several looks per pass of the sensor thread: no switch is missed.
        double dPause = std::clamp(m_objClock.passSeconds() / 4, 0.001, 0.05);
        std::this_thread::sleep_for(std::chrono::duration<double>(dPause));
        std::lock_guard<std::mutex> guard(m_watchMutex);
        int nScheme = -1;
        m_pController->getParamScheme(nScheme);
        if (nScheme == m_nSeenScheme)
            continue;
        SimEvent stEvent{SimEvent::Switch, m_objClock.now()};
        stEvent.nFrom = m_nSeenScheme;
        stEvent.nTo = nScheme;
        m_objEvents.push(stEvent);
        recordSwitch(nScheme, true);
    }
}

void SimDevice::noteScheme()
{
    int nScheme = -1;
    m_pController->getParamScheme(nScheme);
    if (nScheme != m_nSeenScheme)
        recordSwitch(nScheme, false);
}

void SimDevice::recordSwitch(int p_nTo, bool p_bByClock)
{
    m_stLastSwitch = {true, m_nSeenScheme, p_nTo, p_bByClock, m_objClock.now()};
    m_nSeenScheme = p_nTo;
}

SchemeSwitch SimDevice::lastSwitch()
{
    std::lock_guard<std::mutex> guard(m_watchMutex);
    return m_stLastSwitch;
}

DeviceStatus SimDevice::status()
{
    DeviceStatus stStatus;
    stStatus.nSensorType = m_pController->getSensorType();
    stStatus.bRunning = m_pController->getSensorStatus();
    m_pController->getParamScheme(stStatus.nScheme);
    m_pController->getParamMode(stStatus.nMode);
    stStatus.nSchemeSum = m_nSchemeSum;
    stStatus.stTime = m_objClock.now();
    stStatus.strClock = m_objClock.describe();
    return stStatus;
}

void SimDevice::checkValue(u32 p_nKey, int32_t p_nValue, const std::map<u32, int32_t>& p_mapEarlier)
{
    auto fnPresent = [&](u32 p_nOther) {
        auto it = p_mapEarlier.find(p_nOther);
        return it != p_mapEarlier.end() ? it->second : get(p_nOther).nValue;
    };
    std::string strProblem = valueProblem(m_objKeys, fnPresent, p_nKey, p_nValue);
    if (!strProblem.empty())
        throw ValueRefused(strProblem);
}

Reading SimDevice::get(u32 p_nKey)
{
    const KeyInfo* pKey = m_objKeys.byKey(p_nKey);
    int nValue = 0;
    if (!m_pController->getParameter(static_cast<int>(p_nKey), nValue))
        throw SimError("the ISP could not tell " + m_objKeys.label(p_nKey));
    // Every scheme holds exactly the style's parameters.
    return {p_nKey, nValue, pKey != nullptr && pKey->bInStyle};
}

int32_t SimDevice::readIsp(u32 p_nKey)
{
    const KeyInfo* pKey = m_objKeys.byKey(p_nKey);
    if (pKey == nullptr || pKey->nIspCmd == 0)
        throw SimError(m_objKeys.label(p_nKey) + " is never sent to the ISP");
    int32_t nValue = 0;
    if (m_pController->doIaCmd(pKey->nIspCmd, IA_CMD_OPT_GET, &nValue) != SNS_SUCCESS)
        throw SimError("the ISP refused to tell command " + std::to_string(pKey->nIspCmd));
    return nValue;
}

void SimDevice::set(u32 p_nKey, int32_t p_nValue, bool p_bCache)
{
    std::lock_guard<std::mutex> guard(m_valueMutex);
    checkValue(p_nKey, p_nValue, {});
    int nResult = m_pController->setParameter(static_cast<int>(p_nKey), p_nValue, p_bCache);
    if (nResult != SNS_SUCCESS)
        throw SimError("the ISP refused " + m_objKeys.label(p_nKey) + " = " + std::to_string(p_nValue) +
                       " (result " + std::to_string(nResult) + ")");
}

std::string SimDevice::getText(const std::string& p_strIds)
{
    std::string strOut;
    if (!m_pController->getParameters(p_strIds, strOut))
        throw SimError("'" + p_strIds + "' is not a key list: write (KEY,KEY,...) with key numbers");
    return strOut;
}

void SimDevice::setText(const std::string& p_strText, bool p_bCache)
{
    // The library scans the text the same way: what it would apply is
    // checked item by item before anything is applied, each item against
    // the values the items before it will have set.
    u32 nCount = 0;
    keyval_str2st(p_strText, nullptr, &nCount, 0);
    std::vector<KeyVal> vecItems(nCount);
    keyval_str2st(p_strText, vecItems.data(), &nCount, nCount);
    if (vecItems.empty())
        throw SimError("'" + p_strText + "' holds no (key,value) item");
    if (vecItems.size() > m_objKeys.factoryOrder().size())
        throw SimError("'" + p_strText + "' holds " + std::to_string(vecItems.size()) + " items; at most " +
                       std::to_string(m_objKeys.factoryOrder().size()) + " fit");
    std::lock_guard<std::mutex> guard(m_valueMutex);
    std::map<u32, int32_t> mapEarlier;
    for (const KeyVal& stItem : vecItems) {
        checkValue(stItem.key, static_cast<int32_t>(stItem.value), mapEarlier);
        mapEarlier[stItem.key] = static_cast<int32_t>(stItem.value);
    }
    int nResult = m_pController->setParameters(p_strText, p_bCache);
    if (nResult != SNS_SUCCESS)
        throw SimError("the ISP refused " + m_objKeys.label(static_cast<u32>(-nResult)) + " (result " +
                       std::to_string(nResult) + "); the items before it are applied");
}

std::vector<KeyVal> SimDevice::all()
{
    std::string strText;
    m_pController->getAllParameters(strText);
    u32 nCount = 0;
    keyval_str2st(strText, nullptr, &nCount, 0);
    std::vector<KeyVal> vecRecords(nCount);
    keyval_str2st(strText, vecRecords.data(), &nCount, nCount);
    return vecRecords;
}

std::vector<KeyVal> SimDevice::storedValues()
{
    std::string strIds;
    for (u32 nKey : m_objKeys.factoryOrder())
        strIds += (strIds.empty() ? "(" : ",") + std::to_string(nKey);
    std::string strText = getText(strIds + ")");
    u32 nCount = 0;
    keyval_str2st(strText, nullptr, &nCount, 0);
    std::vector<KeyVal> vecRecords(nCount);
    keyval_str2st(strText, vecRecords.data(), &nCount, nCount);
    return vecRecords;
}

void SimDevice::restore(u32 p_nKey)
{
    int nResult = m_pController->restore(static_cast<int>(p_nKey));
    if (nResult != SNS_SUCCESS)
        throw SimError("restore of " + m_objKeys.label(p_nKey) + " failed (result " +
                       std::to_string(nResult) +
                       (nResult == -1 ? "): the current scheme does not hold it" : ")"));
}

void SimDevice::restoreAeMode()
{
    if (!m_pController->restoreAeMode())
        throw SimError("the ISP refused the stored exposure or focus mode");
}

int SimDevice::scheme()
{
    int nScheme = -1;
    m_pController->getParamScheme(nScheme);
    return nScheme;
}

void SimDevice::setScheme(int p_nScheme)
{
    if (p_nScheme < 0 || static_cast<u32>(p_nScheme) > m_nSchemeSum)
        throw SimError("scheme " + std::to_string(p_nScheme) + " does not exist: 0.." +
                       std::to_string(static_cast<int64_t>(m_nSchemeSum) - 1) + " are the user schemes, " +
                       std::to_string(m_nSchemeSum) + " the factory default");
    std::lock_guard<std::mutex> guard(m_watchMutex);
    if (!m_pController->setParamScheme(p_nScheme))
        throw SimError("the switch to scheme " + std::to_string(p_nScheme) + " failed");
    noteScheme();
}

int SimDevice::mode()
{
    int nMode = -1;
    m_pController->getParamMode(nMode);
    return nMode;
}

void SimDevice::setMode(int p_nMode)
{
    if (p_nMode != 0 && p_nMode != 1)
        throw SimError("mode " + std::to_string(p_nMode) + " does not exist: 0 manual, 1 automatic");
    m_pController->setParamMode(p_nMode);
}

std::string SimDevice::flush()
{
    int nScheme = scheme();
    if (nScheme < 0 || static_cast<u32>(nScheme) >= m_nSchemeSum)
        return std::string();
    int nResult = m_pController->flush();
    std::string strWhy = windowRefusal(nResult);
    if (!strWhy.empty())
        throw SimError("refused (" + std::to_string(nResult) + "): the window of scheme " +
                       std::to_string(nScheme) + " is invalid, " + strWhy);
    if (nResult != SNS_SUCCESS)
        throw SimError("the save of scheme " + std::to_string(nScheme) + " failed (" +
                       std::to_string(nResult) + ")");
    return schemeFile(nScheme);
}

void SimDevice::revert()
{
    if (!m_pController->resetToLastParameters())
        throw SimError("the ISP refused a value of the saved scheme; the values before it are applied");
}

void SimDevice::reset()
{
    std::lock_guard<std::mutex> guard(m_watchMutex);
    m_pController->resetParameters();
    noteScheme();
}

std::vector<KeyVal> SimDevice::records(const SchemeSource& p_stSource)
{
    if (p_stSource.eKind == SchemeSource::Current)
        return all();
    if (p_stSource.eKind == SchemeSource::Saved)
        return readSchemeFile(schemeFile(p_stSource.nScheme));
    std::vector<KeyVal> vecRecords;
    for (u32 nKey : m_objKeys.factoryOrder()) {
        const KeyInfo* pKey = m_objKeys.byKey(nKey);
        vecRecords.push_back({nKey, static_cast<u32>(pKey != nullptr ? pKey->nFactory : 0)});
    }
    return vecRecords;
}

std::vector<u32> SimDevice::unsavedKeys()
{
    int nScheme = scheme();
    std::vector<u32> vecKeys;
    if (nScheme < 0 || static_cast<u32>(nScheme) >= m_nSchemeSum)
        return vecKeys;
    std::vector<KeyVal> vecNow = storedValues();
    std::vector<KeyVal> vecSaved;
    try {
        vecSaved = readSchemeFile(schemeFile(nScheme));
    } catch (const SimError&) {
        // An unreadable file holds none of the values.
    }
    for (size_t i = 0; i < vecNow.size(); ++i)
        if (i >= vecSaved.size() || vecSaved[i].key != vecNow[i].key || vecSaved[i].value != vecNow[i].value)
            vecKeys.push_back(vecNow[i].key);
    return vecKeys;
}

std::string SimDevice::uiStyle() { return m_pController->getUIStyleFile(); }

std::string SimDevice::languageText(int p_nLanguageId)
{
    return m_pController->getUILanguageFile(p_nLanguageId);
}

std::string SimDevice::commonText(int p_nLanguageId) { return m_pController->getUICommonFile(p_nLanguageId); }

std::string SimDevice::cameraVersion()
{
    std::string strVersion;
    if (!m_pController->getCameraVerInf(strVersion))
        throw SimError("the ISP gave no version text");
    return strVersion;
}

bool SimDevice::focusFar() { return m_pController->focusFar(); }
bool SimDevice::focusNear() { return m_pController->focusNear(); }
bool SimDevice::irisUp() { return m_pController->irisUp(); }
bool SimDevice::irisDown() { return m_pController->irisDown(); }
bool SimDevice::zoomIn() { return m_pController->zoomIn(); }
bool SimDevice::zoomOut() { return m_pController->zoomOut(); }
bool SimDevice::setZoom(int p_nPosition) { return m_pController->setZoomValue(p_nPosition); }
bool SimDevice::setFocus(int p_nPosition) { return m_pController->setFocusValue(p_nPosition); }
bool SimDevice::setFocusMode(int p_nMode) { return m_pController->setFocusMode(p_nMode); }
bool SimDevice::setPtzRunState(int p_nState) { return m_pController->setPTZRunState(p_nState); }

ZoomState SimDevice::zoom()
{
    ZoomState stZoom;
    if (!m_pController->getZoomValue(stZoom.nPosition, stZoom.nRatio))
        throw SimError("the ISP refused to tell the zoom position");
    return stZoom;
}

FocusState SimDevice::focus()
{
    FocusState stFocus;
    if (!m_pController->getFocusValue(stFocus.nPosition) || !m_pController->getFocusMode(stFocus.nMode))
        throw SimError("the ISP refused to tell the focus");
    return stFocus;
}

int SimDevice::execStatus(int p_nCmd)
{
    int nStatus = 0;
    if (!m_pController->getCmdExecStatus(p_nCmd, nStatus))
        throw SimError("the ISP refused the status of command " + std::to_string(p_nCmd));
    return nStatus;
}

int SimDevice::dayNightMode()
{
    int nMode = 0;
    if (!m_pController->getDNMode(nMode))
        throw SimError("the ISP refused to tell the day/night mode");
    return nMode;
}

std::vector<IspValue> SimDevice::ispValues()
{
    std::vector<IspValue> vecValues;
    for (const KeyInfo& stKey : m_objKeys.all())
        if (stKey.nIspCmd != 0)
            vecValues.push_back({stKey.nIspCmd, isp_sim::value(static_cast<int32_t>(stKey.nIspCmd))});
    // The one value the ISP changes by itself that no key reads.
    vecValues.push_back({IA_CMD_DN_STATE, isp_sim::value(IA_CMD_DN_STATE)});
    return vecValues;
}

RtcsyncRun SimDevice::rtcsync(RtcChip p_eChip, const std::string& p_strChipTime)
{
    return runRtcsync(m_stOptions.stRtcsync, p_eChip, p_strChipTime);
}

std::string SimDevice::takeLibraryOutput() { return m_pConsole ? m_pConsole->take() : std::string(); }

FILE* SimDevice::terminal() const { return m_pConsole ? m_pConsole->terminal() : stdout; }

bool SimDevice::terminalIsTty() const { return m_pConsole ? m_pConsole->terminalIsTty() : isatty(1) == 1; }

}  // namespace vtsim
