#pragma once
// How every operation locks, applies and tells: one scope type.
//
// OperationLock opens the operation's VideoNotices (ControllerNotices.h)
// before it takes any lock, then takes the locks its kind names (the order
// is written down in ControllerState.h). deliver() releases the locks and
// tells the video module what the operation's handlers told it, in the
// order the ISP took the values, and gives the result with the module's
// refusal folded in. The end of the scope releases and delivers whatever
// deliver() did not, so an early return or an exception loses nothing: a
// refusal or an exception met there is reported instead.
//
//     OperationLock lock(*this, __FILE__, __LINE__);
//     ...
//     return lock.deliver(setParameters(&kv, 1, p_bCache));
//
// Kinds:
//   Host      the controller lock, then the scheme table lock: the public
//             operations (the default).
//   Setter    the controller lock; the scheme table lock later, through
//             idleSchemeTable, at a moment when no busy flag is set: the
//             two scheme setters.
//   Reset     as Host, for a factory reset, which holds both across uinit
//             and init. The sensor thread is not stopped for it: its pass
//             waits for the scheme table lock, so the reset waits only for
//             a pass's locked part and never for a notification under way
//             (whose callback may wait for a lock the reset's caller holds).
//   Pass      the scheme table lock alone: a pass of the sensor thread (or
//             init's on its caller's thread), counted as under way until
//             what it delivers is told, for uinit.
//   Unlocked  no lock: the members the host may call without one
//             (setParameters with a KeyVal array, switch_to), which tell
//             at their end.
//
// BusyFlag: raises a busy flag and lowers it when the scope ends, however
// it ends, so no exception or early return leaves the sensor thread held
// back and the two scheme setters waiting for good.

#include <mutex>
#include <optional>

#include "ControllerNotices.h"
#include "ControllerState.h"
#include "ISensorController.h"

class VT_LOCAL ISensorController::OperationLock {
public:
    enum Kind { Host, Setter, Reset, Pass, Unlocked };

    OperationLock(ISensorController& p_objController, const char* file, int line)
        : OperationLock(p_objController, Host, file, line)
    {
    }
    OperationLock(ISensorController& p_objController, Kind p_eKind, const char* file, int line);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    // Setter: the scheme table lock, taken at a moment when no busy flag is
    // set, waiting half a second between tries. Holding it, no switch,
    // revert or reset can begin, so the test and what follows are one step.
    void idleSchemeTable();

    template <typename Result> Result deliver(Result p_result)
    {
        release();
        return m_notices.deliver(p_result);
    }
    void deliver()
    {
        release();
        m_notices.deliver();
    }

    // True on the thread of a factory reset while it holds its locks: its
    // uinit and init neither stop nor start the sensor thread, and init's
    // pass leaves the scheme table to the reset.
    static bool insideReset();

private:
    void release();

    // Declared first: opened before the locks, delivered after them.
    VideoNotices m_notices;
    ISensorController& m_objController;
    Kind m_eKind;
    bool m_bReleased = false;
    std::optional<KelMutexLocker> m_locker;
    std::unique_lock<std::mutex> m_schemeLock;
};

class VT_LOCAL ISensorController::BusyFlag {
public:
    BusyFlag(ISensorController& p_objController, u32 p_nFlag);
    ~BusyFlag();
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

    // Lowers it before the scope ends: before the video module is told,
    // since the module may call an operation that waits for the busy flags.
    void lower();

private:
    ISensorController& m_objController;
    u32 m_nFlag;
    bool m_bRaised = true;
};
