#include "Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ChildProgram.h"

extern char** environ;

namespace vtsim_test {

namespace {

// How long a group may take to end after it was asked to.
constexpr std::chrono::seconds kGrace(5);

}  // namespace

pid_t startChild(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
                 const ChildFiles& p_stFiles)
{
    vt::CStrings objArgv(p_vecArgv);
    vt::CStrings objEnv(p_vecEnv);
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    posix_spawn_file_actions_addopen(
        &stActions, 0, p_stFiles.strIn.empty() ? "/dev/null" : p_stFiles.strIn.c_str(), O_RDONLY, 0);
    if (!p_stFiles.strOut.empty())
        posix_spawn_file_actions_addopen(&stActions, 1, p_stFiles.strOut.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!p_stFiles.strErr.empty() && p_stFiles.strErr == p_stFiles.strOut)
        posix_spawn_file_actions_adddup2(&stActions, 1, 2);
    else if (!p_stFiles.strErr.empty())
        posix_spawn_file_actions_addopen(&stActions, 2, p_stFiles.strErr.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Nothing else of this process goes along: a file another worker has
    // open for writing (a device being copied) would otherwise stay open
    // in this child, and its last close, when this child ends, would show
    // in that worker's trace as a write of its device.
    posix_spawn_file_actions_addclosefrom_np(&stActions, 3);
    posix_spawnattr_t stAttributes;
    posix_spawnattr_init(&stAttributes);
    // The runner blocks the signals its signal thread takes; a child starts
    // with none blocked.
    sigset_t stNone;
    sigemptyset(&stNone);
    posix_spawnattr_setsigmask(&stAttributes, &stNone);
    posix_spawnattr_setflags(&stAttributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&stAttributes, 0);
    pid_t nChild = -1;
    int nSpawn =
        posix_spawnp(&nChild, objArgv.get()[0], &stActions, &stAttributes, objArgv.get(), objEnv.get());
    posix_spawn_file_actions_destroy(&stActions);
    posix_spawnattr_destroy(&stAttributes);
    if (nSpawn != 0)
        throw std::runtime_error("cannot start " + p_vecArgv[0] + ": " + strerror(nSpawn));
    return nChild;
}

std::vector<std::string> environmentWith(const std::string& p_strTemp)
{
    std::vector<std::string> vecEnv;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        if (strncmp(*ppEntry, "TMPDIR=", 7) != 0)
            vecEnv.push_back(*ppEntry);
    vecEnv.push_back("TMPDIR=" + p_strTemp);
    return vecEnv;
}

int exitStatusOf(int p_nWaitStatus)
{
    return WIFEXITED(p_nWaitStatus) ? WEXITSTATUS(p_nWaitStatus) : 128 + WTERMSIG(p_nWaitStatus);
}

Watchdog::Watchdog() : m_objThread(&Watchdog::watch, this) {}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_bStop = true;
    }
    m_objChanged.notify_all();
    m_objThread.join();
}

int Watchdog::wait(pid_t p_nChild, double p_dSeconds)
{
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        Watched& stWatched = m_mapWatched[p_nChild];
        stWatched.objDeadline = std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                    std::chrono::duration<double>(p_dSeconds));
        if (m_bEndAll)
            stWatched.objDeadline = std::chrono::steady_clock::now();
    }
    m_objChanged.notify_all();
    // The child stays a zombie until it is forgotten here, so that the
    // watchdog never signals a group whose number was given to another.
    siginfo_t stInfo{};
    while (waitid(P_PID, static_cast<id_t>(p_nChild), &stInfo, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    bool bEnded = false;
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        bEnded = m_mapWatched[p_nChild].bEnded;
        m_mapWatched.erase(p_nChild);
    }
    m_objChanged.notify_all();
    int nStatus = 0;
    while (waitpid(p_nChild, &nStatus, 0) < 0 && errno == EINTR) {
    }
    return bEnded ? -1 : exitStatusOf(nStatus);
}

void Watchdog::endAll()
{
    {
        std::lock_guard<std::mutex> objGuard(m_objLock);
        m_bEndAll = true;
        auto objNow = std::chrono::steady_clock::now();
        for (auto& stEntry : m_mapWatched)
            if (!stEntry.second.bEnding)
                stEntry.second.objDeadline = objNow;
    }
    m_objChanged.notify_all();
}

void Watchdog::watch()
{
    std::unique_lock<std::mutex> objGuard(m_objLock);
    while (!m_bStop) {
        auto objNow = std::chrono::steady_clock::now();
        auto objNext = std::chrono::steady_clock::time_point::max();
        for (auto& stEntry : m_mapWatched) {
            Watched& stWatched = stEntry.second;
            if (stWatched.objDeadline <= objNow) {
                // First asked, then killed: a sandbox that ignores SIGTERM
                // still ends.
                kill(-stEntry.first, stWatched.bEnding ? SIGKILL : SIGTERM);
                stWatched.bEnding = true;
                stWatched.bEnded = true;
                stWatched.objDeadline = objNow + kGrace;
            }
            objNext = std::min(objNext, stWatched.objDeadline);
        }
        if (objNext == std::chrono::steady_clock::time_point::max())
            m_objChanged.wait(objGuard);
        else
            m_objChanged.wait_until(objGuard, objNext);
    }
}

int runToEnd(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
             const std::string& p_strOutput, Watchdog& p_objWatchdog)
{
    pid_t nChild = startChild(p_vecArgv, p_vecEnv, {"", p_strOutput, p_strOutput});
    return p_objWatchdog.wait(nChild, 1e9);
}

}  // namespace vtsim_test
