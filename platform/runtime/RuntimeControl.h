#pragma once
// Controls of the runtime stand-in for tests and the simulator: the device
// clock and the pace of TavrinTime::wait. Only the stand-in has them; code
// built for the device never sees this header.

#include "LocalTimeRecord.h"
#include "VtExport.h"

class VT_EXPORT RuntimeControl {
public:
    // KelDeviceTime::getCurrentTime() returns exactly this record from now on.
    static void setDeviceTimeFixed(const LocalTimeRecord& p_stTime);
    // The device clock runs with the real clock, p_nSeconds ahead (behind
    // when negative).
    static void setDeviceTimeOffset(long long p_nSeconds);
    // The device clock runs from p_stTime on (local time; the fields second
    // and above are used).
    static void startDeviceTimeAt(const LocalTimeRecord& p_stTime);
    // Back to the real clock.
    static void useRealDeviceTime();

    // Every TavrinTime::wait lasts its span times p_dScale (1 is real time,
    // 0.01 makes a second last 10 ms). Values below 0 count as 0.
    static void setWaitScale(double p_dScale);
    static double getWaitScale();

    // Passes let go one at a time: while held, a TavrinTime::wait on a
    // GThread's thread does not sleep but lasts until releaseThreadWaits (or
    // the thread's stop) ends it; a wait on any other thread ends at once.
    static void holdThreadWaits(bool p_bHold);
    // Returns true once every running GThread is held in a wait; false when
    // one is not within p_dTimeout real seconds.
    static bool settleThreads(double p_dTimeout);
    // Ends every held wait once and returns true when each running GThread
    // is held again, that is when the passes it let go are over; false when
    // one is not back within p_dTimeout real seconds.
    static bool releaseThreadWaits(double p_dTimeout);

    // p_pfnListener(p_pContext) is called on a GThread's thread each time
    // it begins a TavrinTime::wait (for a thread that waits once a pass,
    // when a pass is over), so that an observer can look then instead of
    // polling; null stops the calls. The listener must be quick and must
    // not wait.
    static void setWaitListener(void (*p_pfnListener)(void*), void* p_pContext);
};
