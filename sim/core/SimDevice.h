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
#include "DeviceSchemes.h"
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

class SimDevice {
public:
    explicit SimDevice(const SimOptions& p_stOptions)
        : m_objConsole(p_stOptions.bCaptureConsole), m_objClock(p_stOptions.dWaitScale),
          m_objCore(p_stOptions, m_objClock, m_objEvents, m_objChanges, m_objGate),
          m_objRtcsync(p_stOptions.stRtcsync, p_stOptions.pTrace)
    {
    }
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // The controller and its life: the start, the power cut, the scheme and
    // mode it is in, the sensor thread's switches and a test device's passes.
    DeviceCore& core() { return m_objCore; }

    // The current scheme's parameters: get, set, the text interface.
    DeviceParameters& parameters() { return m_objParameters; }

    // The schemes and the mode: switching, saving, reverting, the factory
    // reset, the saved files and the windows the clock goes by.
    DeviceSchemes& schemes() { return m_objSchemes; }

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
    DeviceSchemes m_objSchemes{m_objCore, m_objParameters};
    DeviceLens m_objLens{m_objCore};
    LibraryTexts m_objTexts{m_objCore};
    HostCalls m_objHost{m_objCore};
    SimulatedIsp m_objIsp{m_objCore.keys()};
    RtcsyncRuns m_objRtcsync;
};

}  // namespace vtsim
