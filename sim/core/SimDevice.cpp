/*
 * Runs the camera's sensor controller library as a simulated device and turns many of its failures
 * into exceptions with readable reasons. Starting prepares the device files, picks the module for
 * the hardware, loads the ISP profile and runs the library's init; after that front-end calls pass
 * through, with values checked before they are set and a save read back from its file. The sensor
 * thread can switch schemes by itself: on a running clock a watcher thread looks after its passes,
 * on a stepped clock stepPass does. Both compare the library's scheme with m_nSeenScheme under
 * m_watchMutex, while m_valueMutex holds a check and its change together. Where both are needed,
 * m_valueMutex is taken first.
 */
#include "SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <map>

#include "ControllerRules.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigureParser.h"
#include "RuntimeControl.h"
#include "SchemeIndex.h"
#include "SensorKeyVal.h"
#include "SensorKeys.h"
#include "SystemInfoParser.h"
#include "TextParse.h"
#include "ValueRules.h"
#include "ia_ioctrl.h"
#include "sensor.h"

namespace vtsim {

namespace {

// Where the stepped clock of a test device starts: Thursday, 2026-01-01.
constexpr LocalTimeRecord kSteppedStart = {2026, 1, 4, 1, 0, 0, 0, 0};
// A pass of the sensor thread takes milliseconds; only a thread that hangs
// takes this long, in real seconds.
constexpr double kPassTimeout = 60;

// Lets flush tell whether a failed save left the scheme file as it was; keys, values and order
// must all match.
bool sameRecords(const std::vector<KeyVal>& p_vecA, const std::vector<KeyVal>& p_vecB)
{
    // The sizes are compared first because this form of std::equal takes no end for the second
    // range and would read past a shorter one.
    return p_vecA.size() == p_vecB.size() && std::equal(p_vecA.begin(), p_vecA.end(), p_vecB.begin(),
                                                        [](const KeyVal& p_stA, const KeyVal& p_stB) {
                                                            return p_stA.key == p_stB.key &&
                                                                   p_stA.value == p_stB.value;
                                                        });
}

// Whether a file read back holds the values in memory, record by record.
// A key the scheme holds twice is read by its first place only, so a later
// place of it is taken as it stands.
bool holdsValues(const std::vector<KeyVal>& p_vecFile, const std::vector<KeyVal>& p_vecMemory)
{
    if (p_vecFile.size() != p_vecMemory.size())
        return false;
    for (size_t i = 0; i < p_vecFile.size(); ++i) {
        if (p_vecFile[i].key != p_vecMemory[i].key)
            return false;
        // With keys 5, 7, 5 in memory, the third record has an earlier 5, so its value is not
        // compared; its key still had to match above.
        bool bLaterPlace =
            std::any_of(p_vecMemory.begin(), p_vecMemory.begin() + static_cast<long>(i),
                        [&](const KeyVal& p_stEarlier) { return p_stEarlier.key == p_vecFile[i].key; });
        if (!bLaterPlace && p_vecFile[i].value != p_vecMemory[i].value)
            return false;
    }
    return true;
}

}  // namespace

// What an operation changed is told once it is over, however it ended,
// and outside the device's locks; the window it may have changed is kept.
class SimDevice::Told {
public:
    explicit Told(SimDevice& p_objDevice) : m_objDevice(p_objDevice) {}
    // Runs on a normal return and on a throw alike. Callers declare their Told before their lock
    // guard, and locals are destroyed in reverse order, so the mutex is free again by the time
    // this publishes.
    ~Told()
    {
        // An exception that left a destructor would end the process, so a window that cannot be
        // noted is given up and the change is still published.
        try {
            m_objDevice.noteWindow();
        } catch (const std::exception&) {
            // dayPlan reads that scheme's file instead.
        }
        m_objDevice.m_objChanges.publish();
    }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

private:
    // Not owned; a Told is a local of a device method and so ends before the device does.
    SimDevice& m_objDevice;
};

SimDevice::SimDevice(const SimOptions& p_stOptions)
    : m_stOptions(p_stOptions), m_objConsole(p_stOptions.bCaptureConsole), m_objVideo(m_objEvents),
      m_objClock(p_stOptions.dWaitScale), m_objRtcsync(p_stOptions.stRtcsync, p_stOptions.pTrace)
{
    // A constructor that throws gets no destructor call, so a library that was already initialised
    // has to be shut down here before the error goes on.
    try {
        start(p_stOptions);
    } catch (...) {
        if (m_bInited)
            m_pController->uinit();
        throw;
    }
}

// The order matters: the watcher calls the controller, so it is joined before uinit, and the
// listener is taken away once the sensor thread that calls it is gone.
SimDevice::~SimDevice()
{
    {
        // The flag changes under the mutex the watcher waits with; otherwise the change could fall
        // between the watcher's test and its sleep, and the notification would be missed.
        std::lock_guard<std::mutex> guard(m_passMutex);
        m_bWatching = false;
    }
    m_objPassOver.notify_all();
    // On a stepped clock no watcher was started, and there is nothing to join.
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

// Goes from files to library to threads. Whatever fails before init throws with m_bInited still
// false, so the constructor then skips uinit.
void SimDevice::start(const SimOptions& p_stOptions)
{
    DeviceSeed stSeed = prepareDevice(p_stOptions.strFactoryDir, p_stOptions.strStateName);
    m_stStart.bFirstStart = stSeed.bFirstStart;
    m_stStart.strSeededFrom = stSeed.strSeededFrom;
    if (Trace* pTrace = p_stOptions.pTrace) {
        pTrace->beginDevice();
        // Passes just the video events on to the trace; scheme switches are written to it
        // directly, by start and stepPass. The trace pointer is captured by value, as the local
        // one ends with this block.
        m_objEvents.setTap([pTrace](const SimEvent& p_stEvent) {
            if (p_stEvent.eKind == SimEvent::Video)
                pTrace->video(p_stEvent.nKey, p_stEvent.nValue);
        });
    }
    // Set ahead of init, so that the device time is already the fixed start when the library comes
    // up.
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
    // If several modules fit the hardware, the first in the list is taken. The reference points
    // into the local list and is good until start returns.
    const ModuleConfigure& objModule = lstModules.front();
    m_stStart.nModuleId = objModule.getModuleId();
    m_stStart.strDetail = objModule.getDetail();
    m_stStart.strParameters = objModule.getParameters();

    std::string strError;
    if (!isp_sim::loadProfile(p_stOptions.strProfile, &strError))
        throw SimError("ISP profile " + p_stOptions.strProfile + ": " + strError);

    m_pController = std::make_unique<ISensorController>();
    m_pController->setVideoStreamModule(&m_objGate);
    // The steady clock measures real time, whatever the device clock is set to.
    auto objBegin = std::chrono::steady_clock::now();
    m_pController->init(objModule);
    // Set once init has returned: the constructor's handler and the destructor call uinit on the
    // strength of it.
    m_bInited = true;
    m_stStart.dInitSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();

    // Read after init. It is the number of user schemes and also the number of the factory
    // default: with 4, schemes 0 to 3 are the user's and 4 is the default.
    m_nSchemeSum = g_stSysConf.nSchemeSum;
    m_objKeys.loadTable(g_pKeyCmdMap, g_nKeyCmdNum);
    if (!m_objKeys.loadStyle(m_pController->getUIStyleFile()))
        throw SimError("the adapted UI style does not parse: the style files below "
                       "/hd1/moduleConfig/sensorConfig are damaged (tools/vtsim check says where)");
    m_stStart.strIspVersion = cameraVersion();
    // The scheme later looks are compared with. It has to be set before the watcher starts, or the
    // first look would report a switch that did not happen.
    m_nSeenScheme = scheme();
    if (Trace* pTrace = p_stOptions.pTrace) {
        pTrace->deviceStarted(m_objKeys, "module " + std::to_string(m_stStart.nModuleId) + " of " +
                                             m_stStart.strHardwareModel + " " + m_stStart.strHardwareCode +
                                             " (" + m_stStart.strDetail + "), ISP \"" +
                                             m_stStart.strIspVersion + "\"");
        pTrace->scheme(m_nSeenScheme, m_objClock.now(), "init");
    }
    // A stepped device gets neither listener nor watcher: the caller runs the passes through
    // stepPass, which looks for a switch itself.
    if (p_stOptions.bStepped) {
        settleSteppedThread();
        return;
    }
    // Must be true before the thread exists, as watchSchemes returns as soon as it finds it false.
    // A pass that ends before the thread runs is kept in m_bPassOver.
    m_bWatching = true;
    RuntimeControl::setWaitListener(&SimDevice::onThreadWait, this);
    m_objWatcher = std::thread([this] { watchSchemes(); });
}

// Used after a start and after a reset, so that the next stepPass finds the sensor thread at its
// wait. A thread that does not get there within 60 real seconds becomes an error.
void SimDevice::settleSteppedThread()
{
    if (!RuntimeControl::settleThreads(kPassTimeout))
        throw SimError("the sensor thread did not come to its wait within " +
                       std::to_string(static_cast<int>(kPassTimeout)) + " s");
}

void SimDevice::stepPass()
{
    // The clock moves before the thread is let go, so the pass goes by the new time.
    m_objClock.advancePass();
    if (!RuntimeControl::releaseThreadWaits(kPassTimeout))
        throw SimError("a pass of the sensor thread did not end within " +
                       std::to_string(static_cast<int>(kPassTimeout)) + " s");
    // The pass has ended by now, so a scheme other than the one last seen is taken as the sensor
    // thread's doing; switches asked for through setScheme or reset were already noted under this
    // mutex.
    std::lock_guard<std::mutex> guard(m_watchMutex);
    int nScheme = scheme();
    if (nScheme == m_nSeenScheme)
        return;
    reportSwitch(nScheme);
    if (m_stOptions.pTrace != nullptr)
        m_stOptions.pTrace->scheme(nScheme, m_objClock.now(), "the sensor thread");
}

// Callers hold m_watchMutex. The event is built first because recordSwitch overwrites
// m_nSeenScheme, from which the old scheme number comes.
void SimDevice::reportSwitch(int p_nScheme)
{
    SimEvent stEvent{SimEvent::Switch, m_objClock.now()};
    stEvent.nFrom = m_nSeenScheme;
    stEvent.nTo = p_nScheme;
    m_objEvents.push(stEvent);
    recordSwitch(p_nScheme, true);
}

// Called on the sensor thread when it comes to its wait. It does no more than raise a flag and
// wake the watcher, so the thread is not held up by a look at the schemes.
void SimDevice::onThreadWait(void* p_pDevice)
{
    SimDevice& objDevice = *static_cast<SimDevice*>(p_pDevice);
    {
        std::lock_guard<std::mutex> guard(objDevice.m_passMutex);
        objDevice.m_bPassOver = true;
    }
    // Notified after the mutex is released, so the woken watcher need not wait for it at once.
    objDevice.m_objPassOver.notify_one();
}

void SimDevice::watchSchemes()
{
    for (;;) {
        // The sensor thread switches only in its passes: one look after
        // each, and none between.
        {
            std::unique_lock<std::mutex> lock(m_passMutex);
            // The flag, not the notification, carries the news: a pass that ended while the
            // watcher was busy is found here without sleeping, and several such passes merge into
            // one look.
            m_objPassOver.wait(lock, [this] { return m_bPassOver || !m_bWatching; });
            if (!m_bWatching)
                return;
            // Cleared before the look, so that a pass ending during it leads to another one.
            m_bPassOver = false;
        }
        // Taken after m_passMutex is released. If both were held, a long setScheme or reset would
        // make the sensor thread wait in onThreadWait.
        std::lock_guard<std::mutex> guard(m_watchMutex);
        int nScheme = -1;
        m_pController->getParamScheme(nScheme);
        if (nScheme != m_nSeenScheme)
            reportSwitch(nScheme);
    }
}

// For switches that were asked for: they are recorded without an event, and because m_nSeenScheme
// moves along, the next look does not report them as the clock's. The caller holds m_watchMutex.
// Choosing the scheme that is already current records nothing.
void SimDevice::noteScheme()
{
    int nScheme = -1;
    m_pController->getParamScheme(nScheme);
    if (nScheme != m_nSeenScheme)
        recordSwitch(nScheme, false);
}

void SimDevice::recordSwitch(int p_nTo, bool p_bByClock)
{
    // The old scheme is read here and replaced on the next line; the two must stay in this order.
    m_stLastSwitch = {true, m_nSeenScheme, p_nTo, p_bByClock, m_objClock.now()};
    m_nSeenScheme = p_nTo;
}

// Hands out a copy made under the lock, so the caller does not see a switch half recorded.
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
    stStatus.dClockRate = m_objClock.rate();
    return stStatus;
}

// Refuses a value by throwing ValueRefused, before anything reaches the library. Callers hold
// m_valueMutex through the check and the change, since the verdict can depend on the values of
// other keys.
void SimDevice::checkValue(u32 p_nKey, int32_t p_nValue, const std::map<u32, int32_t>& p_mapEarlier)
{
    // A value from earlier in the same list wins over the device's present one. For (5,1)(6,2),
    // key 6 is judged with key 5 at 1, although the library still holds the old value.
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
    // On failure nValue would still be the 0 it started with, so the call throws instead of
    // passing that off as a reading.
    if (!m_pController->getParameter(static_cast<int>(p_nKey), nValue))
        throw SimError("the ISP could not tell " + m_objKeys.label(p_nKey));
    // Every scheme holds exactly the style's parameters.
    return {p_nKey, nValue, pKey != nullptr && pKey->bInStyle};
}

// Asks by ISP command, where get asks the library by key. A key that is not in the table, or whose
// command is 0, has nothing to ask with and is refused.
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
    Told stTold(*this);
    std::lock_guard<std::mutex> guard(m_valueMutex);
    // A single value has no earlier items, so it is checked against the present values alone.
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
        throw SimError(quoted(p_strIds) + " is not a key list: write (KEY,KEY,...) with key numbers");
    return strOut;
}

void SimDevice::setText(const std::string& p_strText, bool p_bCache)
{
    Told stTold(*this);
    // The library scans the text the same way: what it would apply is
    // checked item by item before anything is applied, each item against
    // the values the items before it will have set.
    u32 nCount = 0;
    // The first scan has no buffer and just counts the items; the second fills a vector of exactly
    // that size.
    keyval_str2st(p_strText, nullptr, &nCount, 0);
    std::vector<KeyVal> vecItems(nCount);
    keyval_str2st(p_strText, vecItems.data(), &nCount, nCount);
    if (vecItems.empty())
        throw SimError(quoted(p_strText) + " holds no (key,value) item");
    if (vecItems.size() > m_objKeys.factoryOrder().size())
        throw SimError(quoted(p_strText) + " holds " + std::to_string(vecItems.size()) + " items; at most " +
                       std::to_string(m_objKeys.factoryOrder().size()) + " fit");
    // Locked from the first check to the change, so the values the items were checked against
    // still hold when the text is applied. The scan above touches no shared state and needs no
    // lock.
    std::lock_guard<std::mutex> guard(m_valueMutex);
    std::map<u32, int32_t> mapEarlier;
    for (const KeyVal& stItem : vecItems) {
        checkValue(stItem.key, static_cast<int32_t>(stItem.value), mapEarlier);
        mapEarlier[stItem.key] = static_cast<int32_t>(stItem.value);
    }
    // The library gets the original text, not the scanned items, and scans it again itself.
    int nResult = m_pController->setParameters(p_strText, p_bCache);
    // A failing result is read as the refused key with its sign turned: -12 would name key 12.
    if (nResult != SNS_SUCCESS)
        throw SimError("the ISP refused " + m_objKeys.label(static_cast<u32>(-nResult)) + " (result " +
                       std::to_string(nResult) + "); the items before it are applied");
}

// The library gives its parameters as text, which is counted and then read in two scans as in
// setText; the records keep the order of the text.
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

void SimDevice::restore(u32 p_nKey)
{
    Told stTold(*this);
    int nResult = m_pController->restore(static_cast<int>(p_nKey));
    if (nResult != SNS_SUCCESS)
        throw SimError("restore of " + m_objKeys.label(p_nKey) + " failed (result " +
                       std::to_string(nResult) +
                       (nResult == -1 ? "): the current scheme does not hold it" : ")"));
}

void SimDevice::restoreAeMode()
{
    Told stTold(*this);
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
    Told stTold(*this);
    // The factory default passes this test too, unlike isUserScheme: it can be selected, though it
    // has no window and is not saved.
    if (!isSchemeRow(p_nScheme, m_nSchemeSum))
        throw SimError("scheme " + std::to_string(p_nScheme) + " does not exist: 0.." +
                       std::to_string(static_cast<int64_t>(m_nSchemeSum) - 1) + " are the user schemes, " +
                       std::to_string(m_nSchemeSum) + " the factory default");
    // Held over the switch and its recording. If the watcher could look in between, it would find
    // the new scheme unrecorded and report it as switched by the clock.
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
    Told stTold(*this);
    if (p_nMode != 0 && p_nMode != 1)
        throw SimError("mode " + std::to_string(p_nMode) + " does not exist: 0 manual, 1 automatic");
    m_pController->setParamMode(p_nMode);
}

// Saves the current scheme and returns its file, or an empty string for the factory default, which
// is not saved. A success code alone is not enough: the file is read back and compared with the
// values taken from memory before the save.
std::string SimDevice::flush()
{
    Told stTold(*this);
    // No front end changes a value between the save and its reading back.
    std::lock_guard<std::mutex> guard(m_valueMutex);
    int nScheme = -1;
    std::vector<KeyVal> vecMemory = currentRecords(nScheme);
    if (!isUserScheme(nScheme, m_nSchemeSum))
        return std::string();
    std::string strFile = schemeFile(nScheme);
    // Kept so that a failed write can be told apart from one that changed the file nonetheless.
    SchemeFileState stBefore = inspectSchemeFile(strFile);
    int nResult = m_pController->flush();
    // Refused windows come first: windowRefusal has a text for those codes alone, and an empty one
    // sends any other failure on to the file comparison below.
    std::string strWhy = windowRefusal(nResult);
    if (!strWhy.empty())
        throw SimError("refused (" + std::to_string(nResult) + "): the window of scheme " +
                       std::to_string(nScheme) + " is invalid, " + strWhy);
    SchemeFileState stAfter = inspectSchemeFile(strFile);
    if (nResult != SNS_SUCCESS)
        throw SimError(
            "scheme " + std::to_string(nScheme) + " was not saved: the library could not write " + strFile +
            " (flush " + std::to_string(nResult) + "); " +
            (sameRecords(stBefore.records, stAfter.records) && stBefore.strProblem == stAfter.strProblem
                 ? "the file is as it was"
                 : "the file changed nonetheless"));
    if (!stAfter.strProblem.empty() || !holdsValues(stAfter.records, vecMemory))
        throw SimError("scheme " + std::to_string(nScheme) + " was not saved: read back, " + strFile +
                       (stAfter.strProblem.empty() ? " does not hold the values in memory"
                                                   : " holds no whole scheme (" + stAfter.strProblem + ")"));
    return strFile;
}

// The library says no more than whether the revert worked. After a failure the cause is worked out
// from the file: unreadable, other keys, too many records, and if none of these fits, a value the
// ISP refused.
void SimDevice::revert()
{
    Told stTold(*this);
    // No front end changes a value between the revert and its check.
    std::lock_guard<std::mutex> guard(m_valueMutex);
    // Read before the revert, so that the messages name the file of the scheme that was current
    // when it began.
    int nScheme = scheme();
    if (m_pController->resetToLastParameters()) {
        holdsItsFile("the revert reported success");
        return;
    }
    std::string strFile = schemeFile(nScheme);
    SchemeFileState stFile = inspectSchemeFile(strFile);
    std::vector<u32> vecOrder = m_objKeys.factoryOrder();
    if (!stFile.strProblem.empty())
        throw SimError("nothing reverted: " + strFile + " holds no saved scheme (" + stFile.strProblem + ")");
    // Compares as far as both lists go. A file with just the first 3 keys of a scheme passes here,
    // and being short is not reported as the cause.
    for (size_t i = 0; i < stFile.records.size() && i < vecOrder.size(); ++i)
        if (stFile.records[i].key != vecOrder[i])
            throw SimError("nothing reverted: " + strFile + " is of other keys (record " +
                           std::to_string(i + 1) + " is key " + std::to_string(stFile.records[i].key) +
                           ", the scheme's is " + std::to_string(vecOrder[i]) + ")");
    if (stFile.records.size() > vecOrder.size())
        throw SimError("nothing reverted: " + strFile + " holds " + std::to_string(stFile.records.size()) +
                       " records, more than the " + std::to_string(vecOrder.size()) + " of a scheme");
    throw SimError("the ISP refused a value of the saved scheme; the values before it are applied");
}

void SimDevice::reset()
{
    // Values first, then switches: no front end changes a value between the
    // reset and its check.
    std::lock_guard<std::mutex> valueGuard(m_valueMutex);
    std::lock_guard<std::mutex> guard(m_watchMutex);
    // Keeps m_bResetting true for as long as the reset runs and publishes at both ends; as a
    // destructor clears it, a throw further down cannot leave the device marked as resetting.
    struct Running {
        SimDevice& objDevice;
        explicit Running(SimDevice& p_objDevice) : objDevice(p_objDevice)
        {
            objDevice.m_bResetting = true;
            objDevice.m_objChanges.publish();
        }
        ~Running()
        {
            objDevice.m_bResetting = false;
            objDevice.m_objChanges.publish();
        }
    } stRunning(*this);
    // The result is kept and judged later: the noted windows, the recorded scheme and a stepped
    // thread have to be brought up to date even when the reset failed.
    bool bReset = m_pController->resetParameters();
    {
        // Every scheme is as its file holds it again.
        std::lock_guard<std::mutex> memoryGuard(m_memoryMutex);
        m_mapMemoryWindows.clear();
    }
    noteScheme();
    // The new sensor thread's first passes do not wait while the reset runs.
    if (stepped())
        settleSteppedThread();
    if (!bReset)
        throw SimError("the factory settings did not reach the flash: the scheme files or the version file "
                       "could not be written (schemes shows what the files hold)");
    holdsItsFile("the factory reset reported success");
}

// Checks a reported success against the file, and accepts the factory default without a look, as
// it has no file. It takes none of the device's mutexes: revert and reset call it holding
// m_valueMutex, and locking a std::mutex twice from one thread is not allowed.
void SimDevice::holdsItsFile(const std::string& p_strDone)
{
    int nScheme = scheme();
    if (!isUserScheme(nScheme, m_nSchemeSum))
        return;
    size_t nDiffer = unsavedKeys().size();
    if (nDiffer != 0)
        throw SimError(p_strDone + ", but " + schemeFile(nScheme) + " does not hold what scheme " +
                       std::to_string(nScheme) + " holds: " + std::to_string(nDiffer) + " values differ");
}

// Reads the values in factory order, which lets holdsValues compare them with a file place by
// place. A key listed twice is read twice and gives its one value in both places. After three
// tries the last reading is returned as it is.
std::vector<KeyVal> SimDevice::currentRecords(int& p_nScheme)
{
    std::vector<KeyVal> vecRecords;
    // A switch by the sensor thread while the values are read would mix two
    // schemes: read again until the scheme stayed the same throughout.
    for (int nTry = 0; nTry < 3; ++nTry) {
        p_nScheme = scheme();
        vecRecords.clear();
        for (u32 nKey : m_objKeys.factoryOrder()) {
            int nValue = 0;
            if (!m_pController->getParameter(static_cast<int>(nKey), nValue))
                throw SimError("the library could not tell " + m_objKeys.label(nKey));
            // The cast keeps the bits: -1 is held as 4294967295 and becomes -1 again when cast
            // back to int32_t.
            vecRecords.push_back({nKey, static_cast<u32>(nValue)});
        }
        if (scheme() == p_nScheme)
            break;
    }
    return vecRecords;
}

std::vector<u32> SimDevice::unsavedKeys()
{
    int nScheme = -1;
    std::vector<KeyVal> vecMemory = currentRecords(nScheme);
    std::vector<u32> vecKeys;
    if (!isUserScheme(nScheme, m_nSchemeSum))
        return vecKeys;
    SchemeFileState stFile = inspectSchemeFile(schemeFile(nScheme));
    for (const KeyVal& stRecord : vecMemory) {
        // Looked up by key and not by place, so records in another order do not count as changes.
        // The first match decides, and a key the file lacks counts as unsaved.
        auto it = std::find_if(stFile.records.begin(), stFile.records.end(),
                               [&](const KeyVal& p_stSaved) { return p_stSaved.key == stRecord.key; });
        bool bDiffers = it == stFile.records.end() || it->value != stRecord.value;
        // A key the scheme holds twice is listed once, so holdsItsFile counts values and not
        // places.
        if (bDiffers && std::find(vecKeys.begin(), vecKeys.end(), stRecord.key) == vecKeys.end())
            vecKeys.push_back(stRecord.key);
    }
    return vecKeys;
}

std::vector<SchemeSummary> SimDevice::schemeSummaries()
{
    int nCurrent = scheme();
    size_t nRecords = m_objKeys.factoryOrder().size();
    std::vector<SchemeSummary> vecSchemes;
    for (u32 i = 0; i < m_nSchemeSum; ++i) {
        SchemeSummary stScheme;
        stScheme.nScheme = static_cast<int>(i);
        stScheme.strFile = schemeFile(stScheme.nScheme);
        stScheme.bCurrent = stScheme.nScheme == nCurrent;
        SchemeFileState stFile = inspectSchemeFile(stScheme.strFile);
        stScheme.strProblem = stFile.strProblem;
        // A file of fewer records than a scheme is one the library does not
        // take whole; without five it has no window at all.
        if (stScheme.strProblem.empty() && stFile.records.size() < nRecords)
            stScheme.strProblem =
                std::to_string(stFile.records.size()) + " of " + std::to_string(nRecords) + " records";
        // windowOf must stand first in this condition: it also fills stSaved, which is wanted even
        // when the file already has a problem.
        if (!windowOf(stFile.records, stScheme.stSaved) && stScheme.strProblem.empty())
            stScheme.strProblem = "no window";
        // Asked for the current scheme alone, because unsavedKeys compares what the library holds
        // in memory now.
        if (stScheme.bCurrent)
            stScheme.bUnsaved = !unsavedKeys().empty();
        vecSchemes.push_back(stScheme);
    }
    return vecSchemes;
}

// Takes a window from the best source there is: the library for the current scheme, the window
// kept in m_mapMemoryWindows for another, else the scheme file. Entries follow the order of the
// summaries, so with those of schemeSummaries the index is the scheme number.
DayPlan SimDevice::dayPlan(const std::vector<SchemeSummary>& p_vecSchemes)
{
    DayPlan stPlan;
    stPlan.nDefault = static_cast<int>(m_nSchemeSum);
    for (const SchemeSummary& stScheme : p_vecSchemes) {
        SchemeWindow stWindow = stScheme.stSaved;
        bool bKnown = stScheme.strProblem.empty();
        // The clock goes by memory: an unsaved window counts.
        if (stScheme.bCurrent) {
            int nScheme = -1;
            bKnown = windowOf(currentRecords(nScheme), stWindow);
        } else {
            std::lock_guard<std::mutex> guard(m_memoryMutex);
            auto it = m_mapMemoryWindows.find(stScheme.nScheme);
            if (it != m_mapMemoryWindows.end()) {
                stWindow = it->second;
                // A kept window counts as known even if the scheme's file is damaged, since the
                // clock does not go by the file.
                bKnown = true;
            }
        }
        stPlan.windows.push_back(stWindow);
        stPlan.known.push_back(bKnown);
    }
    return stPlan;
}

// Tells whether dayPlan takes this scheme's window from memory or falls back to its file.
bool SimDevice::windowFromMemory(int p_nScheme)
{
    if (p_nScheme == scheme())
        return true;
    std::lock_guard<std::mutex> guard(m_memoryMutex);
    return m_mapMemoryWindows.count(p_nScheme) != 0;
}

// Keeps the current scheme's window for the time after a switch away from it, when the library can
// no longer be asked for it by key. On any doubt it returns and leaves the window kept before.
void SimDevice::noteWindow()
{
    int nScheme = scheme();
    if (!isUserScheme(nScheme, m_nSchemeSum))
        return;
    std::vector<KeyVal> vecWindow;
    // Counts through the window keys as consecutive numbers, which must give the order windowOf
    // takes them in: enable, start hour and minute, end hour and minute.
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
    std::lock_guard<std::mutex> guard(m_memoryMutex);
    m_mapMemoryWindows[nScheme] = stWindow;
}

// Checks from the cheapest to the widest: single values, the window as a whole, the scheme, and in
// automatic mode what the clock would do. With p_bCheckOnly the same checks run and nothing is set
// or published.
void SimDevice::setWindow(const SchemeWindow& p_stWindow, bool p_bCheckOnly)
{
    // Made on the heap because it exists only when something may change; declared before the
    // guard, so it still publishes after the unlock.
    std::unique_ptr<Told> pTold(p_bCheckOnly ? nullptr : new Told(*this));
    std::lock_guard<std::mutex> guard(m_valueMutex);
    const KeyVal vecWindow[] = {{KEY_SCHEME_ENABLE, p_stWindow.bEnabled ? 1u : 0u},
                                {KEY_SCHEME_START_HOUR, p_stWindow.nStartHour},
                                {KEY_SCHEME_START_MIN, p_stWindow.nStartMinute},
                                {KEY_SCHEME_END_HOUR, p_stWindow.nEndHour},
                                {KEY_SCHEME_END_MIN, p_stWindow.nEndMinute}};
    std::map<u32, int32_t> mapEarlier;
    for (const KeyVal& stItem : vecWindow) {
        checkValue(stItem.key, static_cast<int32_t>(stItem.value), mapEarlier);
        mapEarlier[stItem.key] = static_cast<int32_t>(stItem.value);
    }
    std::string strWindow = windowText(p_stWindow);
    int nCode = checkSchemeWindow(vecWindow);
    if (nCode != 0)
        throw ValueRefused("the window " + strWindow + " is refused (" + std::to_string(nCode) +
                           "): " + windowRefusal(nCode));
    int nScheme = scheme();
    if (!isUserScheme(nScheme, m_nSchemeSum))
        throw SimError("scheme " + std::to_string(nScheme) +
                       " is the factory default, which has no window: switch to a user scheme first");
    // In automatic mode a window that does not keep this scheme selected would take effect as a
    // switch away from it, so the selection is worked out in advance. In manual mode this is
    // skipped.
    if (mode() == 1) {
        DayPlan stPlan = dayPlan(schemeSummaries());
        // Tries the new window in the plan before the library has it. The index is in range:
        // nScheme was found to be a user scheme, and the plan has one entry for each of those.
        stPlan.windows[static_cast<size_t>(nScheme)] = p_stWindow;
        stPlan.known[static_cast<size_t>(nScheme)] = true;
        LocalTimeRecord stNow = m_objClock.now();
        int nSelected = schemeAt(stPlan, stNow.hour, stNow.minute);
        if (nSelected != nScheme) {
            char szNow[8];
            // The remainders keep both numbers to two digits, so the text takes at most 6 of the 8
            // characters, its end mark included.
            snprintf(szNow, sizeof(szNow), "%02u:%02u", static_cast<unsigned>(stNow.hour % 100),
                     static_cast<unsigned>(stNow.minute % 100));
            // Say scheme 2 is current at 12:00. If scheme 1 is on from 08:00 to 18:00, 1 is
            // selected and named as the lower one. If no lower scheme holds and the new window is
            // 13:00-14:00, a higher scheme or the default is selected, and the window itself is
            // the reason.
            std::string strWhy = !p_stWindow.bEnabled ? "scheme " + std::to_string(nScheme) + " would be off"
                                 : nSelected < nScheme
                                     ? "scheme " + std::to_string(nSelected) + ", a lower one, holds " + szNow
                                     : strWindow + " does not hold " + szNow;
            throw SimError("in automatic mode the clock would switch from scheme " + std::to_string(nScheme) +
                           " to scheme " + std::to_string(nSelected) + " at once (" + strWhy +
                           "): choose Manual first, or a window that holds the device time");
        }
    }
    if (p_bCheckOnly)
        return;
    // The five values go to the library as one text in one call, in the order in which they were
    // checked.
    std::string strText;
    for (const KeyVal& stItem : vecWindow)
        strText += "(" + std::to_string(stItem.key) + "," + std::to_string(stItem.value) + ")";
    int nResult = m_pController->setParameters(strText, true);
    if (nResult != SNS_SUCCESS)
        throw SimError("the library refused the window " + strWindow + " (result " + std::to_string(nResult) +
                       ")");
}

std::vector<KeyVal> SimDevice::records(const SchemeSource& p_stSource)
{
    if (p_stSource.eKind == SchemeSource::Current) {
        int nScheme = -1;
        return currentRecords(nScheme);
    }
    if (p_stSource.eKind == SchemeSource::Saved)
        return readSchemeFile(schemeFile(p_stSource.nScheme));
    // What remains is the factory source: the values come from the key table, with 0 for a key the
    // table lacks, and neither memory nor a scheme file is read.
    std::vector<KeyVal> vecRecords;
    for (u32 nKey : m_objKeys.factoryOrder()) {
        const KeyInfo* pKey = m_objKeys.byKey(nKey);
        vecRecords.push_back({nKey, static_cast<u32>(pKey != nullptr ? pKey->nFactory : 0)});
    }
    return vecRecords;
}

std::string SimDevice::uiStyle() { return m_pController->getUIStyleFile(); }

std::string SimDevice::languageText(int p_nLanguageId)
{
    return m_pController->getUILanguageFile(p_nLanguageId);
}

std::string SimDevice::commonText(int p_nLanguageId) { return m_pController->getUICommonFile(p_nLanguageId); }

// start calls this too, so a device whose ISP gives no version text does not start.
std::string SimDevice::cameraVersion()
{
    std::string strVersion;
    if (!m_pController->getCameraVerInf(strVersion))
        throw SimError("the ISP gave no version text");
    return strVersion;
}

// These ten hand back the library's own yes or no and leave a refusal to the caller, where zoom
// and focus below throw. They make no Told, so they publish no change.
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
    // Position and mode come from two calls, and both must succeed; if the first fails, the second
    // is not made.
    if (!m_pController->getFocusValue(stFocus.nPosition) || !m_pController->getFocusMode(stFocus.nMode))
        throw SimError("the ISP refused to tell the focus");
    return stFocus;
}

int SimDevice::execStatus(int p_nCmd)
{
    int nStatus = 0;
    // A refusal throws, so a returned 0 is a status the library gave and not the starting value.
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

}  // namespace vtsim
