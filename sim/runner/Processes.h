#pragma once
// The processes a test run starts: each in a process group of its own, so
// that one that hangs ends whole, waited for without polling. A watchdog
// thread sleeps until the nearest deadline and ends the groups that are
// past it; the worker that started a process blocks in the wait for it.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vtsim_test {

// What a started process reads and writes: files by path (empty: /dev/null
// for standard input, the runner's own for the others; standard error the
// same path as standard output: the same file, one after the other).
struct ChildFiles {
    std::string strIn;
    std::string strOut;
    std::string strErr;
};

// Starts p_vecArgv (looked up in PATH) with p_vecEnv as its whole
// environment, in a process group of its own; throws std::runtime_error
// naming the program when it cannot be started.
pid_t startChild(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
                 const ChildFiles& p_stFiles);

// This process's environment with TMPDIR set to p_strTemp.
std::vector<std::string> environmentWith(const std::string& p_strTemp);

// The exit status of a wait status, 128 + the signal for one that was
// killed, as a shell gives it.
int exitStatusOf(int p_nWaitStatus);

class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Waits for the child (a group leader started by startChild); past
    // p_dSeconds its group is asked to end (SIGTERM) and, after a grace,
    // killed. Returns its exit status, or -1 when it had to be ended (by
    // its deadline or by endAll).
    int wait(pid_t p_nChild, double p_dSeconds);
    // Ends every group being waited for now, and those started later at
    // once (the run was interrupted).
    void endAll();

private:
    struct Watched {
        std::chrono::steady_clock::time_point objDeadline;
        bool bEnding = false;
        bool bEnded = false;  // signalled by the watchdog
    };
    void watch();

    // Guards the fields below; taken by the workers (wait) and the
    // watchdog thread, never while a child is waited for.
    std::mutex m_objLock;
    std::condition_variable m_objChanged;
    std::map<pid_t, Watched> m_mapWatched;
    bool m_bEndAll = false;
    bool m_bStop = false;
    std::thread m_objThread;
};

// Runs a program to its end (no deadline) with its standard output into
// p_strOutput; returns its exit status.
int runToEnd(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
             const std::string& p_strOutput, Watchdog& p_objWatchdog);

}  // namespace vtsim_test
