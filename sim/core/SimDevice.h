#pragma once
// The simulated camera: one sensor controller driven as the camera
// application drives it, on a device of its own (the state folder's /mnt
// and /hd1 inside the device sandbox), with the simulated ISP, the device
// clock, the host's video module and the real rtcsync on the simulated bus.
// It prints nothing itself. Construction runs the whole start of the
// camera, destruction uinit; one per process, since the library's globals
// are process-wide. Operations may be called from any thread.
//
// It is made of one part per concern, and each front end takes the parts
// it needs (the shell nearly all, the page its parameters, schemes, texts
// and the ISP's log, the model check the host's calls and the faults):
//   core        the controller and its life (start, uinit, power cut), the
//               library's tables, its scheme and mode, the sensor thread's
//               switches, a test device's passes, the locks shared below
//   parameters  the current scheme's values, checked as the page allows
//   schemes     switch, mode, flush, revert, reset, saved files, the day
//   texts       the adapted style, language texts, the camera version
//   lens        lens, PTZ and the ISP's status queries
//   host        the camera application's own calls: the controller itself
//   isp         the simulated ISP beside the library: values, log, refusals
//   videoGate, flash  the host's video module and the flash, with faults
//   rtcsync, clock    the real rtcsync on the simulated bus; the device clock
//   events, changes, console  what happened unasked, that something
//               changed (so a front end waits instead of polling), and what
//               the library printed
// The parts over the controller reach it through the core alone: a power
// cut replaces it.

#include "DeviceClock.h"
#include "DeviceCore.h"
#include "DeviceFaults.h"
#include "DeviceLens.h"
#include "DeviceParameters.h"
#include "DeviceSchemes.h"
#include "DeviceState.h"
#include "HostCalls.h"
#include "KeyCatalog.h"
#include "LibraryConsole.h"
#include "LibraryTexts.h"
#include "RtcsyncRuns.h"
#include "SimError.h"
#include "SimEvents.h"
#include "SimulatedIsp.h"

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

    DeviceCore& core() { return m_objCore; }
    DeviceParameters& parameters() { return m_objParameters; }
    DeviceSchemes& schemes() { return m_objSchemes; }
    LibraryTexts& texts() { return m_objTexts; }
    DeviceLens& lens() { return m_objLens; }
    HostCalls& host() { return m_objHost; }
    SimulatedIsp& isp() { return m_objIsp; }
    VideoGate& videoGate() { return m_objGate; }
    FlashFaults& flash() { return m_objFlash; }
    RtcsyncRuns& rtcsync() { return m_objRtcsync; }
    DeviceClock& clock() { return m_objClock; }
    EventQueue& events() { return m_objEvents; }
    // Told when something the front ends show may have changed: an event
    // (a notification to the video module, a switch by the clock), the
    // start and end of a reset, and whatever a front end says it did (it
    // publishes), so that another front end waits for it.
    ChangeSignal& changes() { return m_objChanges; }
    DeviceConsole& console() { return m_objConsole; }

private:
    // In the order they start; they end in the reverse one. The console
    // takes the library's prints first and gives them back last.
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
