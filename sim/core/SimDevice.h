#pragma once
// The simulated camera: one sensor controller driven as the camera
// application drives it, on a device of its own (the state folder's /mnt
// and /hd1 inside the device sandbox), with the simulated ISP, the device
// clock, the host's video module and the real rtcsync on the simulated bus.
// Every front end of the simulator (the command shell, a settings page)
// works through this class alone; it prints nothing itself.
//
// Construction runs the whole start of the camera (the seeding of a fresh
// device, the module configuration, the ISP profile, init); destruction
// runs uinit. One per process: the library's globals are process-wide.
// Requests that are wrong (an unknown key, a refused operation) throw
// SimError with a one-line message, a value the key may not take its kind
// ValueRefused.
// Operations may be called from any thread.

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceClock.h"
#include "DeviceCore.h"
#include "DeviceFaults.h"
#include "DeviceLens.h"
#include "DeviceParameters.h"
#include "DeviceState.h"
#include "HostCalls.h"
#include "IspSim.h"
#include "KeyCatalog.h"
#include "LibraryTexts.h"
#include "LibraryConsole.h"
#include "RtcsyncRuns.h"
#include "SchemeDay.h"
#include "SimError.h"
#include "SimEvents.h"
#include "SimulatedIsp.h"
#include "Trace.h"

class ISensorController;

namespace vtsim {

// A user scheme as its file holds it, for the schemes table and the page.
struct SchemeSummary {
    int nScheme = 0;
    std::string strFile;
    std::string strProblem;  // why the file gives no window ("no file", "empty", ...); empty when it does
    SchemeWindow stSaved;  // the file's window, when strProblem is empty
    bool bCurrent = false;
    bool bUnsaved = false;  // the current scheme in memory differs from its file
};

// Operands of diff: a saved scheme, the current scheme in memory, or the
// factory values of the adapted style.
struct SchemeSource {
    enum Kind { Saved, Current, Factory } eKind = Current;
    int nScheme = 0;
};

class SimDevice {
public:
    explicit SimDevice(const SimOptions& p_stOptions);
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // The controller and its life: the start, the power cut, the scheme and
    // mode it is in, the sensor thread's switches and a test device's passes.
    DeviceCore& core() { return m_objCore; }

    // The current scheme's parameters: get, set, the text interface.
    DeviceParameters& parameters() { return m_objParameters; }

    void setScheme(int p_nScheme);
    void setMode(int p_nMode);

    // flush: the file written, empty for the default scheme, which has none.
    // Throws for a refused window, a save that failed, and a file that,
    // read back, does not hold the scheme's values.
    std::string flush();
    // Throws when nothing was reverted (the file missing, damaged, or of
    // other keys), the ISP refused a value, or the scheme, read back before
    // anyone could change it again, does not hold what its file holds.
    void revert();
    // Throws when the factory set did not reach the flash whole, or the
    // current scheme does not hold what its file holds once it did.
    void reset();
    // True while a factory reset runs: the library answers nothing until
    // it is over, so front ends answer from what they last read.
    bool resetting() const { return m_bResetting; }
    std::vector<KeyVal> records(const SchemeSource& p_stSource);
    // Looking without touching the ISP: the current scheme's values as the
    // library stores them (no correction pass), with the scheme they are
    // of; the keys where it differs from its saved file (none for the
    // default scheme, every key when the file holds no whole scheme); the
    // user schemes' files; and the windows the clock goes by (the current
    // scheme's from memory, the others' as saved).
    std::vector<KeyVal> currentRecords(int& p_nScheme);
    std::vector<u32> unsavedKeys();
    std::vector<SchemeSummary> schemeSummaries();
    // The windows the clock goes by, from memory as the library holds them:
    // the current scheme's, and another's as it was when it was current
    // last (a window set then and not saved counts); a scheme not current
    // since the start or the last reset, as its file holds it.
    DayPlan dayPlan(const std::vector<SchemeSummary>& p_vecSchemes);
    // Whether dayPlan has scheme p_nScheme's window from memory.
    bool windowFromMemory(int p_nScheme);

    // The current scheme's time window set as one change (p_bCheckOnly:
    // only judged). Throws ValueRefused for a value a key may not take or
    // a window flush would refuse (505, 506, 507), SimError when the current
    // scheme is the factory default, which has no window, or when in
    // automatic mode the clock would at once leave the scheme with it.
    void setWindow(const SchemeWindow& p_stWindow, bool p_bCheckOnly);

    // The texts of the user interface: the adapted style, the language and
    // common texts, the camera version.
    LibraryTexts& texts() { return m_objTexts; }

    // The lens, PTZ and the ISP's status queries.
    DeviceLens& lens() { return m_objLens; }

    DeviceClock& clock() { return m_objClock; }
    // The simulated ISP beside the library: its values, call log and refusals.
    SimulatedIsp& isp() { return m_objIsp; }

    // What a check puts the camera through (DeviceFaults.h), beside the
    // ISP's refusals and the power cut (DeviceCore::powerCut): the host's
    // video module refusing a command and a faulty flash.
    VideoGate& videoGate() { return m_objGate; }
    FlashFaults& flash() { return m_objFlash; }

    // The real rtcsync on the simulated bus, and its last run.
    RtcsyncRuns& rtcsync() { return m_objRtcsync; }

    // What happened without being asked for: the notifications to the video
    // module and the sensor thread's switches, to be taken and shown.
    EventQueue& events() { return m_objEvents; }
    DeviceConsole& console() { return m_objConsole; }

    // Told when something the front ends show may have changed: an event
    // (a notification to the video module, a switch by the clock), the
    // start and end of a reset, and whatever a front end says it did
    // (publishes), so that another front end waits for it instead of
    // looking again and again.
    ChangeSignal& changes() { return m_objChanges; }

    // The camera application's own calls: the controller itself, and the
    // host command's last result.
    HostCalls& host() { return m_objHost; }

private:
    // Throws SimError unless the current scheme holds what its file holds:
    // p_strDone says what was done. The caller holds m_valueMutex.
    void holdsItsFile(const std::string& p_strDone);

    DeviceConsole m_objConsole;
    ChangeSignal m_objChanges;
    EventQueue m_objEvents{m_objChanges};
    VideoMonitor m_objVideo{m_objEvents};
    // What the library is handed as the host's module: in front of the monitor.
    VideoGate m_objGate{m_objVideo};
    // Declared before the controller, so that the flash is whole again only
    // once the library is gone.
    FlashFaults m_objFlash{devicepath::kConfigDir};
    DeviceClock m_objClock;
    DeviceCore m_objCore;
    DeviceParameters m_objParameters{m_objCore};
    DeviceLens m_objLens{m_objCore};
    LibraryTexts m_objTexts{m_objCore};
    HostCalls m_objHost{m_objCore};
    SimulatedIsp m_objIsp{m_objCore.keys()};
    RtcsyncRuns m_objRtcsync;
    std::atomic<bool> m_bResetting{false};
};

}  // namespace vtsim
