#pragma once
// The heart of the simulated camera: one sensor controller driven as the
// camera application drives it, on a device of its own (the state folder's
// /mnt and /hd1 inside the device sandbox), and the controller's life.
// Construction runs the whole start of the camera (the seeding of a fresh
// device, the module configuration, the ISP profile, init), then reads
// what the library's globals say once init is over: the number of user
// schemes and the key-command table, with the adapted style, into the key
// catalogue. Destruction runs uinit; a power cut runs the start again on
// the same flash. The core watches the sensor thread's switches and makes
// the passes of a test device. One per process: the library's globals are
// process-wide.
//
// The parts that call the controller (SimDevice.h lists them) reach it and
// the locks below as friends: a power cut replaces the controller, so no
// one else keeps it.
// Operations may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "DeviceClock.h"
#include "DeviceFaults.h"
#include "KeyCatalog.h"
#include "RtcsyncRun.h"
#include "SchemeDay.h"
#include "SimEvents.h"
#include "Trace.h"

class ISensorController;

namespace vtsim {

struct SimOptions {
    std::string strFactoryDir;  // the shipped factory files a fresh device is seeded with
    std::string strProfile;  // the simulated ISP's sensor profile
    std::string strModuleConfig;  // empty: the device's own /hd1/moduleConfig/moduleConfig.xml
    double dWaitScale = 1.0;  // 1: the library waits as long as on the camera
    bool bCaptureConsole = true;  // take standard output over (LibraryConsole)
    RtcsyncSetup stRtcsync;
    std::string strStateName;  // the state folder that /mnt and /hd1 are, for messages; may be empty
    // A test device: its clock is stepped and the sensor thread makes a pass
    // only in stepPass (DeviceClock.h); init's one-second wait is not waited.
    bool bStepped = false;
    Trace* pTrace = nullptr;  // told what the camera does, when given
};

struct StartInfo {
    bool bFirstStart = false;  // seeded, and init wrote every scheme file from the factory values
    std::string strSeededFrom;  // the factory files it was seeded with
    std::string strModuleFile;
    std::string strHardwareModel;
    std::string strHardwareCode;
    int nModuleId = 0;
    std::string strDetail;
    std::string strParameters;
    std::string strIspVersion;
    double dInitSeconds = 0;
};

struct DeviceStatus {
    int nSensorType = 0;
    bool bRunning = false;
    int nScheme = -1;
    int nMode = 1;
    u32 nSchemeSum = 0;
    LocalTimeRecord stTime{};
    std::string strClock;
    double dClockRate = 0;  // device seconds per real second (DeviceClock::rate)
};

// A change of the current scheme: by the sensor thread's clock (seen as
// its pass ends) or by an operation (setScheme, reset).
struct SchemeSwitch {
    bool bHappened = false;  // false: none since the start
    int nFrom = -1;
    int nTo = -1;
    bool bByClock = false;
    LocalTimeRecord stTime{};  // device time when it was made or seen
};

// The ISP's version text through the library (getCameraVerInf); throws
// SimError when it gives none.
std::string readCameraVersion(ISensorController& p_objController);

class DeviceCore {
public:
    // p_objClock: the device clock, which a test device steps;
    // p_objEvents: told of the sensor thread's switches, and p_objChanges
    // of whatever the parts change; p_objModule: the host's video module,
    // which the library is handed.
    DeviceCore(const SimOptions& p_stOptions, DeviceClock& p_objClock, EventQueue& p_objEvents,
               ChangeSignal& p_objChanges, VideoGate& p_objModule);
    ~DeviceCore();
    DeviceCore(const DeviceCore&) = delete;
    DeviceCore& operator=(const DeviceCore&) = delete;

    const StartInfo& startInfo() const { return m_stStart; }
    const KeyCatalog& keys() const { return m_objKeys; }
    u32 schemeSum() const { return m_nSchemeSum; }
    DeviceStatus status();
    // The current scheme and mode, as the controller says them.
    int scheme();
    int mode();
    SchemeSwitch lastSwitch();

    // A test device: one pass of the sensor thread, after its clock has moved
    // on by one pass; returns once the pass is over. A switch it makes is an
    // event as on a running camera.
    bool stepped() const { return m_stOptions.bStepped; }
    void stepPass();
    // The camera loses power between two operations and starts again: the
    // flash keeps what it holds (and its fault), the clock its time; the
    // library, the ISP (its profile's values, no faults) and the host
    // application with its video module start afresh, with init on the same
    // flash.
    void powerCut();

private:
    friend class DeviceLens;
    friend class DeviceParameters;
    friend class DeviceSchemes;
    friend class HostCalls;
    friend class LibraryTexts;

    // What an operation of a part changed is told once it is over, however
    // it ended, and outside the device's locks; the window it may have
    // changed is kept.
    class Change {
    public:
        explicit Change(DeviceCore& p_objCore) : m_objCore(p_objCore) {}
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        DeviceCore& m_objCore;
    };

    ISensorController& controller() { return *m_pController; }
    void start(const SimOptions& p_stOptions);
    void watchSchemes();
    // The sensor thread begins a wait: its pass is over (the runtime's wait listener).
    static void onThreadWait(void* p_pCore);
    // A switch the sensor thread made, as an event; the caller holds m_watchMutex.
    void reportSwitch(int p_nScheme);
    // A test device: back once the sensor thread waits for its next pass.
    void settleSteppedThread();
    // Held by the operations that switch schemes themselves, so that the
    // watcher reports only the switches the sensor thread makes.
    void noteScheme();
    // Keeps the current scheme's window as memory holds it, for dayPlan.
    void noteWindow();
    void recordSwitch(int p_nTo, bool p_bByClock);

    SimOptions m_stOptions;
    DeviceClock& m_objClock;
    EventQueue& m_objEvents;
    ChangeSignal& m_objChanges;
    VideoGate& m_objGate;
    StartInfo m_stStart;
    KeyCatalog m_objKeys;
    u32 m_nSchemeSum = 0;
    std::unique_ptr<ISensorController> m_pController;
    bool m_bInited = false;

    // Makes a value's check and its setting one step, so that two front ends
    // setting an offset and its limit at once cannot both pass the check;
    // taken by set and setText around both, and by flush, revert and reset
    // around the operation and its reading back (no value changes in
    // between), before m_watchMutex and the controller lock.
    std::mutex m_valueMutex;

    // Guards m_nSeenScheme and m_stLastSwitch; taken by the watcher around
    // each look and by the operations that switch, around their call
    // (before the controller lock, never after; after m_valueMutex, in reset).
    std::mutex m_watchMutex;
    int m_nSeenScheme = -1;
    SchemeSwitch m_stLastSwitch;
    std::atomic<bool> m_bWatching{false};
    std::thread m_objWatcher;
    // The watcher looks once the sensor thread's pass is over: guards
    // m_bPassOver, which the sensor thread raises and the watcher lowers.
    std::mutex m_passMutex;
    std::condition_variable m_objPassOver;
    bool m_bPassOver = false;
    // Guards m_mapMemoryWindows: the window of each scheme as memory held it
    // when it was current last, kept by the operations that change values
    // and read by dayPlan; cleared by a reset, which reads the files again.
    std::mutex m_memoryMutex;
    std::map<int, SchemeWindow> m_mapMemoryWindows;
};

}  // namespace vtsim
