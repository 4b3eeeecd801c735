// sy_system: the command runs in a process group of its own, so that at the
// time limit the shell and everything it started are killed together.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "SySystem.h"

extern char** environ;

namespace {

// The monotonic clock does not jump when the system time is set, so a deadline built on it holds
// even if the command changes the date.
long long monotonicMilliseconds()
{
    timespec stNow{};
    clock_gettime(CLOCK_MONOTONIC, &stNow);
    return static_cast<long long>(stNow.tv_sec) * 1000 + stNow.tv_nsec / 1000000;
}

void sleepMilliseconds(long p_nMilliseconds)
{
    timespec stSpan{};
    stSpan.tv_sec = p_nMilliseconds / 1000;
    // nanosleep rejects a nanosecond part of a full second or more, hence the split: 1500 ms
    // becomes 1 s and 500000000 ns.
    stSpan.tv_nsec = (p_nMilliseconds % 1000) * 1000000L;
    nanosleep(&stSpan, nullptr);
}

pid_t spawnShell(const char* p_szCmd)
{
    posix_spawnattr_t stAttr;
    if (posix_spawnattr_init(&stAttr) != 0) {
        return -1;
    }
    // The caller's thread may block or catch signals; the shell starts clean.
    sigset_t stNoSignals;
    sigset_t stAllSignals;
    sigemptyset(&stNoSignals);
    sigfillset(&stAllSignals);
    posix_spawnattr_setsigmask(&stAttr, &stNoSignals);
    posix_spawnattr_setsigdefault(&stAttr, &stAllSignals);
    // Group 0 makes the shell the leader of a new group whose id equals its pid; sy_system relies
    // on this when it kills by negative pid.
    posix_spawnattr_setpgroup(&stAttr, 0);
    posix_spawnattr_setflags(&stAttr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char szShell[] = "/bin/sh";
    char szFlag[] = "-c";
    char* argv[] = {szShell, szFlag, const_cast<char*>(p_szCmd), nullptr};
    pid_t nPid = -1;
    // posix_spawn returns the error number itself, so the result is compared with 0.
    int nError = posix_spawn(&nPid, szShell, nullptr, &stAttr, argv, environ);
    posix_spawnattr_destroy(&stAttr);
    return nError == 0 ? nPid : -1;
}

// waitpid that survives signals; false when the child is unknown.
bool reap(pid_t p_nPid, int* p_pStatus, int p_nFlags, bool* p_pEnded)
{
    for (;;) {
        pid_t nResult = waitpid(p_nPid, p_pStatus, p_nFlags);
        if (nResult == p_nPid) {
            *p_pEnded = true;
            return true;
        }
        if (nResult == 0) {
            *p_pEnded = false;
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// A shell ended by a signal has no exit code and yields -1, the value sy_system also returns for
// its own failures.
int exitCode(int p_nStatus) { return WIFEXITED(p_nStatus) ? WEXITSTATUS(p_nStatus) : -1; }

}  // namespace

int sy_system(const char* p_szCmd, int p_nTimeoutSeconds)
{
    if (p_szCmd == nullptr) {
        return -1;
    }
    pid_t nPid = spawnShell(p_szCmd);
    if (nPid < 0) {
        std::printf("[runtime] sy_system: cannot start \"%s\"\n", p_szCmd);
        std::fflush(stdout);
        return -1;
    }
    int nStatus = 0;
    bool bEnded = false;
    // Zero or a negative limit means no limit: the call blocks until the shell ends.
    if (p_nTimeoutSeconds <= 0) {
        return reap(nPid, &nStatus, 0, &bEnded) ? exitCode(nStatus) : -1;
    }
    long long nDeadline = monotonicMilliseconds() + static_cast<long long>(p_nTimeoutSeconds) * 1000;
    long nPause = 1;
    for (;;) {
        if (!reap(nPid, &nStatus, WNOHANG, &bEnded)) {
            return -1;
        }
        if (bEnded) {
            return exitCode(nStatus);
        }
        // Checked after the poll, so a command found ended at the deadline still returns its exit
        // code.
        if (monotonicMilliseconds() >= nDeadline) {
            break;
        }
        sleepMilliseconds(nPause);
        // The pauses run 1, 2, 4, 8, 16, 32 and then 20 ms: short commands are noticed quickly,
        // long ones cost few wakeups.
        nPause = nPause < 20 ? nPause * 2 : 20;
    }
    // The shell has not been reaped yet, so its pid cannot have passed to another process.
    kill(-nPid, SIGKILL);
    // Blocks until the killed shell is collected; otherwise it would remain as a zombie.
    reap(nPid, &nStatus, 0, &bEnded);
    std::printf("[runtime] sy_system: \"%s\" did not end within %d s, killed\n", p_szCmd, p_nTimeoutSeconds);
    std::fflush(stdout);
    return -1;
}
