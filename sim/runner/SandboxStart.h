#pragma once
// Device sandboxes started without a shell between the runner and each of
// them. tools/sandbox stays the one description of the sandbox: asked once
// for each set of folders to bind (--print), it writes the command that
// starts one, and each run puts its own state and scratch folders in.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Processes.h"

namespace vtsim_test {

// A folder to bind: read-only, or writable.
struct Bind {
    std::string strPath;
    bool bWritable = false;
    bool operator<(const Bind& b) const
    {
        return strPath != b.strPath ? strPath < b.strPath : bWritable < b.bWritable;
    }
};

// The folders a sandbox must show of this machine beyond what every one
// shows: what lies below /tmp (which the private /tmp hides) is bound;
// anything else is visible read-only already, unless it is to be written.
// Sorted so that a folder inside another is bound after it; a read-only
// folder inside a writable one is left out (it is visible already).
std::vector<Bind> bindsFor(const std::vector<std::string>& p_vecRead,
                           const std::vector<std::string>& p_vecWrite);

class SandboxStarter {
public:
    // p_strSandbox: tools/sandbox.
    explicit SandboxStarter(std::string p_strSandbox) : m_strSandbox(std::move(p_strSandbox)) {}

    // The command that starts a sandbox with p_vecBinds, its /mnt and /hd1
    // those of p_strState, its /tmp p_strScratch/tmp; the caller makes
    // those folders and the file p_strScratch/marker, then appends its
    // command. Throws std::runtime_error with what tools/sandbox said.
    std::vector<std::string> command(const std::vector<Bind>& p_vecBinds, const std::string& p_strState,
                                     const std::string& p_strScratch, Watchdog& p_objWatchdog);

    // Makes the folders a sandbox's command binds: p_strState/mnt, /hd1,
    // p_strScratch/tmp and the marker.
    static void makeFolders(const std::string& p_strState, const std::string& p_strScratch);

private:
    std::string m_strSandbox;
    // Guards m_mapCommands; held while tools/sandbox --print runs, so that
    // workers wanting the same set ask once.
    std::mutex m_objLock;
    std::map<std::vector<Bind>, std::vector<std::string>> m_mapCommands;
};

}  // namespace vtsim_test
