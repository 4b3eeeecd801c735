#pragma once
// A run's trace: what the camera did, one line a thing, in a text that
// stays the same from run to run and machine to machine, so that two
// traces can be compared with diff. It holds every ISP call (option,
// command number and name, the value or bytes sent and answered, the
// result), every notification to the video module, every scheme switch
// with its device time, every file of the device written (size and
// SHA-256 of its bytes) or removed, and the script's commands between
// them. Nothing in it comes from the machine's clock or the process.
//
// The device tells it what happens (SimDevice) and the shell where the
// commands begin and end. Safe to call from any thread; the trace lock is
// taken before the ISP model's, never after.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileWatch.h"
#include "IspSim.h"
#include "KeyCatalog.h"
#include "LocalTimeRecord.h"

namespace vtsim {

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // The device is seeded: from here on its files and ISP calls are the
    // camera's. Throws SimError when its files cannot be watched.
    void beginDevice();
    // Init is over: the names of keys and commands, and what the device is.
    void deviceStarted(const KeyCatalog& p_objKeys, const std::string& p_strDevice);
    // A phase of the run ("uinit") or a command of the script, and a command's failure.
    void phase(const std::string& p_strName);
    void command(const std::string& p_strText);
    void failed(const std::string& p_strMessage);
    // Something else the device did, as one line.
    void event(const std::string& p_strLine);

    void video(int p_nCmd, int p_nValue);
    // The scheme in force as p_strBy left it; a line when it changed.
    void scheme(int p_nScheme, const LocalTimeRecord& p_stTime, const std::string& p_strBy);
    // The ISP calls and file changes up to now.
    void sync();
    // The last lines, after uinit: no more calls or files are taken.
    void end();

    std::string text() const;

private:
    struct Entry {
        enum Kind { Line, Call, Video } eKind;
        std::string strLine;
        isp_sim::Call stCall{};
        int nCmd = 0;
        int nValue = 0;
    };
    void syncLocked();
    std::string callLine(const isp_sim::Call& p_stCall) const;

    mutable std::mutex m_mutex;  // guards everything below
    bool m_bOpen = false;
    uint64_t m_nSeenCalls = 0;
    std::unique_ptr<FileWatch> m_pFiles;
    std::vector<Entry> m_vecEntries;
    KeyCatalog m_objKeys;
    std::string m_strDevice;
    int m_nScheme = -1;
};

}  // namespace vtsim
