#pragma once
// What a check puts the simulated camera through, beside the ISP's own
// faults (IspSim.h): a host video module that refuses some keys, a flash
// folder that is read-only or full, scheme and version files made foreign,
// short or removed behind the library's back. SimDevice owns one of each;
// the power cut that ends them all but the flash's is DeviceCore::powerCut.
//
// The flash faults are mounts over the scheme folder in this process's own
// mount namespace, the device sandbox's: the machine never sees them, and
// they end with the fault (or with the device).

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SensorTypes.h"
#include "VideoStreamModule.h"

namespace vtsim {

// The host's module as the library is handed it: every notification goes
// on to the module behind it (the simulator's monitor) and is remembered as
// what the module was last told; a key refused answers with its result.
class VideoGate : public VideoStreamModule {
public:
    explicit VideoGate(VideoStreamModule& p_objInner) : m_objInner(p_objInner) {}
    int notifySensorParam(int p_nKey, int p_nValue) override;

    // The module refuses ISP command p_nCmd with p_nResult (not 0) from now on.
    void refuse(int p_nCmd, int p_nResult);
    void acceptAll();
    std::vector<std::pair<int, int>> refusals();
    // The value the module was last told for p_nCmd; false when never.
    bool lastTold(int p_nCmd, int& p_nValue);
    // A module started afresh: told nothing yet, refusing nothing.
    void forget();
    // Each notification takes this long (real seconds): a slow module.
    void setDelay(double p_dSeconds);
    // p_fnTap hears of every notification as it arrives (command, value),
    // in the order the module is told them: called under the gate's lock,
    // so it must not call the gate. An empty function ends the tap.
    void setTap(std::function<void(int, int)> p_fnTap);

private:
    VideoStreamModule& m_objInner;
    // Guards the maps, the delay and the tap; taken by every thread that
    // notifies, never while the inner module is called.
    std::mutex m_mutex;
    std::map<int, int> m_mapRefusals;
    std::map<int, int> m_mapLastTold;
    double m_dDelay = 0;
    std::function<void(int, int)> m_fnTap;
};

enum class FlashFault { None, ReadOnly, Full };

// "ok", "read-only", "full".
const char* flashFaultName(FlashFault p_eFault);

// The scheme folder's fault. Read-only: the folder bound read-only over
// itself. Full: a small tmpfs over the folder with a copy of its files,
// filled to the last byte, each file linked aside so that removing it frees
// nothing; what the library removes or writes there is copied back to the
// folder when the fault ends. Throws SimError when a mount fails (outside
// a device sandbox, say).
class FlashFaults {
public:
    explicit FlashFaults(std::string p_strDir) : m_strDir(std::move(p_strDir)) {}
    ~FlashFaults();
    FlashFaults(const FlashFaults&) = delete;
    FlashFaults& operator=(const FlashFaults&) = delete;

    void set(FlashFault p_eFault);
    FlashFault current() const { return m_eFault; }

private:
    void end();
    void makeReadOnly();
    void makeFull();

    std::string m_strDir;
    FlashFault m_eFault = FlashFault::None;
};

// What is done to a file behind the library's back.
enum class FileTamper {
    Remove,  // gone
    Foreign,  // a scheme file: its records in reverse order (factory keys, not in the factory order);
    // the version file: the version 7
    Short,  // a scheme file: its first records only
};

// Scheme file p_nScheme, or the version file for -1. p_nRecords: the
// records Short keeps. Throws SimError for a file that is not there to
// make foreign or short, or one that cannot be written.
void tamperFile(int p_nScheme, FileTamper p_eTamper, u32 p_nRecords);

}  // namespace vtsim
