/*
 * Runs the sensor library on a simulated device, from preparing its files and picking its module
 * to uinit, and notices when the library changes its scheme. With a stepped clock the caller
 * drives each pass through stepPass, which compares the scheme once the pass has ended. Otherwise
 * the wait listener wakes a watcher thread that does the comparing. Both measure against
 * m_nSeenScheme, the last scheme known, and record a difference as a switch. The watcher calls the
 * controller, so it has to end before the controller goes.
 */
#include "DeviceCore.h"

#include <chrono>
#include <list>

#include "DeviceState.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "MachineInfo.h"
#include "ModuleConfigureParser.h"
#include "RuntimeControl.h"
#include "SchemeIndex.h"
#include "SensorKeys.h"
#include "SimError.h"
#include "SystemInfoParser.h"
#include "sensor.h"

namespace vtsim {

namespace {

// Where the stepped clock of a test device starts: Thursday, 2026-01-01.
constexpr LocalTimeRecord kSteppedStart = {2026, 1, 4, 1, 0, 0, 0, 0};
// A pass of the sensor thread takes milliseconds; only a thread that hangs
// takes this long, in real seconds.
constexpr double kPassTimeout = 60;

}  // namespace

std::string readCameraVersion(ISensorController& p_objController)
{
    std::string strVersion;
    if (!p_objController.getCameraVerInf(strVersion))
        throw SimError("the ISP gave no version text");
    return strVersion;
}

DeviceCore::DeviceCore(const SimOptions& p_stOptions, DeviceClock& p_objClock, EventQueue& p_objEvents,
                       ChangeSignal& p_objChanges, VideoGate& p_objModule)
    : m_stOptions(p_stOptions), m_objClock(p_objClock), m_objEvents(p_objEvents), m_objChanges(p_objChanges),
      m_objGate(p_objModule)
{
    // A constructor that throws gets no destructor call, so a library that is already inited is
    // ended here before the error goes on.
    try {
        start(p_stOptions);
    } catch (...) {
        if (m_bInited)
            m_pController->uinit();
        throw;
    }
}

DeviceCore::~DeviceCore()
{
    {
        // Changed under the mutex so that the watcher cannot miss it between testing its condition
        // and going to sleep.
        std::lock_guard<std::mutex> guard(m_passMutex);
        m_bWatching = false;
    }
    m_objPassOver.notify_all();
    if (m_objWatcher.joinable())
        m_objWatcher.join();
    // The thread's pass in progress ends before uinit returns; later passes
    // need not wait a whole second.
    RuntimeControl::setWaitScale(0);
    if (m_stOptions.pTrace != nullptr)
        m_stOptions.pTrace->phase("uinit");
    if (m_bInited)
        m_pController->uinit();
    // The sensor thread has ended: nothing calls the listener any more.
    RuntimeControl::setWaitListener(nullptr, nullptr);
    m_pController.reset();
    if (m_stOptions.pTrace != nullptr)
        m_stOptions.pTrace->end();
}

void DeviceCore::start(const SimOptions& p_stOptions)
{
    DeviceSeed stSeed = prepareDevice(p_stOptions.strFactoryDir, p_stOptions.strStateName);
    m_stStart.bFirstStart = stSeed.bFirstStart;
    m_stStart.strSeededFrom = stSeed.strSeededFrom;
    if (Trace* pTrace = p_stOptions.pTrace) {
        pTrace->beginDevice();
        // Set before init, so that video events pushed during init reach the trace too. The tap
        // holds the bare pointer, so the trace has to live as long as events may come.
        m_objEvents.setTap([pTrace](const SimEvent& p_stEvent) {
            if (p_stEvent.eKind == SimEvent::Video)
                pTrace->video(p_stEvent.nKey, p_stEvent.nValue);
        });
    }
    // Has to come before init: the waits of the sensor thread are then held from its first one on.
    if (p_stOptions.bStepped)
        m_objClock.useStepped(kSteppedStart);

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
    // Id, detail and parameters are kept because powerCut builds the module again from them
    // without reading the files.
    m_stStart.nModuleId = objModule.getModuleId();
    m_stStart.strDetail = objModule.getDetail();
    m_stStart.strParameters = objModule.getParameters();

    std::string strError;
    if (!isp_sim::loadProfile(p_stOptions.strProfile, &strError))
        throw SimError("ISP profile " + p_stOptions.strProfile + ": " + strError);

    m_pController = std::make_unique<ISensorController>();
    m_pController->setVideoStreamModule(&m_objGate);
    auto objBegin = std::chrono::steady_clock::now();
    m_pController->init(objModule);
    // Set only after init has returned; uinit is called only where this is true.
    m_bInited = true;
    m_stStart.dInitSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();

    m_nSchemeSum = g_stSysConf.nSchemeSum;
    m_objKeys.loadTable(g_pKeyCmdMap, g_nKeyCmdNum);
    if (!m_objKeys.loadStyle(m_pController->getUIStyleFile()))
        throw SimError("the adapted UI style does not parse: the style files below "
                       "/hd1/moduleConfig/sensorConfig are damaged (tools/vtsim check says where)");
    m_stStart.strIspVersion = readCameraVersion(*m_pController);
    // The starting point for noticing switches, taken before anyone compares, so that the scheme
    // chosen by init is not reported as one.
    m_nSeenScheme = scheme();
    if (Trace* pTrace = p_stOptions.pTrace) {
        pTrace->deviceStarted(m_objKeys, "module " + std::to_string(m_stStart.nModuleId) + " of " +
                                             m_stStart.strHardwareModel + " " + m_stStart.strHardwareCode +
                                             " (" + m_stStart.strDetail + "), ISP \"" +
                                             m_stStart.strIspVersion + "\"");
        pTrace->scheme(m_nSeenScheme, m_objClock.now(), "init");
    }
    if (p_stOptions.bStepped) {
        settleSteppedThread();
        return;
    }
    // Set before the thread starts, which would otherwise leave at once. A pass that ends between
    // setting the listener and starting the watcher is not lost, since m_bPassOver keeps it.
    m_bWatching = true;
    RuntimeControl::setWaitListener(&DeviceCore::onThreadWait, this);
    m_objWatcher = std::thread([this] { watchSchemes(); });
}

// Returns once the sensor thread stands in its held wait, so that the device is at rest before the
// first stepPass.
void DeviceCore::settleSteppedThread()
{
    if (!RuntimeControl::settleThreads(kPassTimeout))
        throw SimError("the sensor thread did not come to its wait within " +
                       std::to_string(static_cast<int>(kPassTimeout)) + " s");
}

void DeviceCore::stepPass()
{
    // The clock moves first, so that the released pass already judges the new time. The scheme is
    // read only after the pass has ended, which makes the result the same in every run.
    m_objClock.advancePass();
    if (!RuntimeControl::releaseThreadWaits(kPassTimeout))
        throw SimError("a pass of the sensor thread did not end within " +
                       std::to_string(static_cast<int>(kPassTimeout)) + " s");
    std::lock_guard<std::mutex> guard(m_watchMutex);
    int nScheme = scheme();
    if (nScheme == m_nSeenScheme)
        return;
    reportSwitch(nScheme);
    if (m_stOptions.pTrace != nullptr)
        m_stOptions.pTrace->scheme(nScheme, m_objClock.now(), "the sensor thread");
}

void DeviceCore::reportSwitch(int p_nScheme)
{
    // The event has to be filled before recordSwitch, which overwrites m_nSeenScheme with the new
    // scheme; afterwards nFrom would equal nTo.
    SimEvent stEvent{SimEvent::Switch, m_objClock.now()};
    stEvent.nFrom = m_nSeenScheme;
    stEvent.nTo = p_nScheme;
    m_objEvents.push(stEvent);
    recordSwitch(p_nScheme, true);
}

// Only sets a flag and wakes the watcher, so the thread that calls it is not held up by reading
// the scheme or pushing events.
void DeviceCore::onThreadWait(void* p_pCore)
{
    DeviceCore& objCore = *static_cast<DeviceCore*>(p_pCore);
    {
        std::lock_guard<std::mutex> guard(objCore.m_passMutex);
        objCore.m_bPassOver = true;
    }
    objCore.m_objPassOver.notify_one();
}

void DeviceCore::watchSchemes()
{
    for (;;) {
        // The sensor thread switches only in its passes: one look after
        // each, and none between.
        {
            std::unique_lock<std::mutex> lock(m_passMutex);
            // The flag keeps a pass that ends while the watcher is busy; several such passes lead
            // to one look. It is cleared before the scheme is read, so a pass that ends during the
            // look brings another.
            m_objPassOver.wait(lock, [this] { return m_bPassOver || !m_bWatching; });
            if (!m_bWatching)
                return;
            m_bPassOver = false;
        }
        std::lock_guard<std::mutex> guard(m_watchMutex);
        int nScheme = -1;
        m_pController->getParamScheme(nScheme);
        if (nScheme != m_nSeenScheme)
            reportSwitch(nScheme);
    }
}

// Records a change of scheme as not made by the clock and pushes no event. As m_nSeenScheme then
// holds the new scheme, the watcher or stepPass does not report it again.
void DeviceCore::noteScheme()
{
    int nScheme = -1;
    m_pController->getParamScheme(nScheme);
    if (nScheme != m_nSeenScheme)
        recordSwitch(nScheme, false);
}

void DeviceCore::recordSwitch(int p_nTo, bool p_bByClock)
{
    m_stLastSwitch = {true, m_nSeenScheme, p_nTo, p_bByClock, m_objClock.now()};
    m_nSeenScheme = p_nTo;
}

SchemeSwitch DeviceCore::lastSwitch()
{
    std::lock_guard<std::mutex> guard(m_watchMutex);
    return m_stLastSwitch;
}

// The values are read one after the other with no lock held across them, so a switch or a running
// clock may fall in between. The scheme sum is the one kept at start.
DeviceStatus DeviceCore::status()
{
    DeviceStatus stStatus;
    stStatus.nSensorType = m_pController->getSensorType();
    stStatus.bRunning = m_pController->getSensorStatus();
    m_pController->getParamScheme(stStatus.nScheme);
    m_pController->getParamMode(stStatus.nMode);
    stStatus.nSchemeSum = m_nSchemeSum;
    stStatus.stTime = m_objClock.now();
    stStatus.strClock = m_objClock.describe();
    stStatus.dClockRate = m_objClock.rate();
    return stStatus;
}

// Gives -1 when the controller does not set a scheme.
int DeviceCore::scheme()
{
    int nScheme = -1;
    m_pController->getParamScheme(nScheme);
    return nScheme;
}

int DeviceCore::mode()
{
    int nMode = -1;
    m_pController->getParamMode(nMode);
    return nMode;
}

void DeviceCore::powerCut()
{
    m_bWatching = false;
    if (m_objWatcher.joinable())
        m_objWatcher.join();
    // The library's end: its thread stops and its memory goes, which no
    // power cut does, but neither writes anything to the flash.
    if (m_bInited)
        m_pController->uinit();
    // Cleared at once because loading the profile below may throw, and the destructor must not
    // call uinit on a controller that is gone.
    m_bInited = false;
    m_pController.reset();
    // The host application starts again with a module that knows nothing,
    // on an ISP at its power-on values.
    m_objGate.forget();
    std::string strError;
    if (!isp_sim::loadProfile(m_stOptions.strProfile, &strError))
        throw SimError("ISP profile " + m_stOptions.strProfile + ": " + strError);
    // The same module as at start, put together from the values kept then.
    ModuleConfigure objModule;
    objModule.setModuleId(m_stStart.nModuleId);
    objModule.setDetail(m_stStart.strDetail);
    objModule.setParameters(m_stStart.strParameters);
    m_pController = std::make_unique<ISensorController>();
    m_pController->setVideoStreamModule(&m_objGate);
    m_pController->init(objModule);
    m_bInited = true;
    {
        // The scheme after the restart is a new starting point; a difference from the one before
        // the cut is no switch.
        std::lock_guard<std::mutex> guard(m_watchMutex);
        m_nSeenScheme = scheme();
    }
    if (stepped()) {
        settleSteppedThread();
        return;
    }
    // The wait listener set by start is still in place, so only the watcher has to be started
    // again.
    m_bWatching = true;
    m_objWatcher = std::thread([this] { watchSchemes(); });
}

DeviceCore::Change::~Change()
{
    // An exception that leaves a destructor ends the program, so a window that cannot be noted is
    // given up and the change is still published.
    try {
        m_objCore.noteWindow();
    } catch (const std::exception&) {
        // dayPlan reads that scheme's file instead.
    }
    // Published last, so that whoever it wakes finds the new window already noted.
    m_objCore.m_objChanges.publish();
}

void DeviceCore::noteWindow()
{
    int nScheme = scheme();
    if (!isUserScheme(nScheme, m_nSchemeSum))
        return;
    std::vector<KeyVal> vecWindow;
    // Relies on the window's keys having consecutive numbers. If one cannot be read, the window
    // noted earlier for this scheme stays as it was.
    for (u32 nKey = KEY_SCHEME_ENABLE; nKey <= KEY_SCHEME_END_MIN; ++nKey) {
        int nValue = 0;
        if (!m_pController->getParameter(static_cast<int>(nKey), nValue))
            return;
        vecWindow.push_back({nKey, static_cast<u32>(nValue)});
    }
    SchemeWindow stWindow;
    // A switch in between would have mixed two schemes.
    if (scheme() != nScheme || !windowOf(vecWindow, stWindow))
        return;
    // Locked only for the store, so that nobody waits for this mutex while the controller is
    // asked.
    std::lock_guard<std::mutex> guard(m_memoryMutex);
    m_mapMemoryWindows[nScheme] = stWindow;
}

}  // namespace vtsim
