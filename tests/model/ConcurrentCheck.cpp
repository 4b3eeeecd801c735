#include "ConcurrentCheck.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "DeviceState.h"
#include "Folders.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "OrderCheck.h"
#include "SimDevice.h"

namespace model {

namespace {

constexpr int kHostThreads = 3;
constexpr int kCallsPerThread = 40;
// A slow module: each notification takes this long.
constexpr double kModuleDelay = 0.0002;
// A round takes a twentieth of a second, under TSan or qemu a quarter (the
// longest of 1300 under TSan on a busy machine: 0.2 s): 5 s is twenty-five
// times that, above the library's own report of a pass waited for (3 s),
// and names a delivery that never ends within the test's budget.
constexpr std::chrono::seconds kRoundLimit(5);
// How often the watchdog looks for a broken order.
constexpr std::chrono::milliseconds kWatchPoll(20);
constexpr u32 kMirrorCommand = 2384;

// The keys the host threads set, with the values they take; every value of
// a dynamic key is one the ISP allows, so a read of all parameters changes
// no stored value.
struct HostKey {
    u32 nKey;
    std::vector<u32> values;
};
const std::vector<HostKey> kHostKeys = {
    {34, {40, 50, 60, 70, 80}}, {2337, {45, 55}},    {2368, {0, 1, 2}},    {2416, {0, 1}},
    {2436, {0, 8, 16, 24}},     {2432, {0, 1}},      {2384, {0, 1, 2, 3}}, {2385, {0, 1}},
    {145, {20, 30, 40}},        {146, {60, 70, 80}},
};

using Clock = std::chrono::steady_clock;

void hostCalls(ISensorController& p_objController, uint64_t p_nSeed)
{
    Random objRandom(p_nSeed);
    for (int i = 0; i < kCallsPerThread; ++i) {
        uint32_t nRoll = objRandom.below(100);
        if (nRoll < 50) {
            const HostKey& stKey = objRandom.pick(kHostKeys);
            p_objController.setParameter(static_cast<int>(stKey.nKey),
                                         static_cast<int>(objRandom.pick(stKey.values)), true);
        } else if (nRoll < 60) {
            p_objController.setParamScheme(static_cast<int>(objRandom.below(2)));
        } else if (nRoll < 68) {
            p_objController.setParamMode(static_cast<int>(objRandom.below(2)));
        } else if (nRoll < 78) {
            p_objController.flush();
        } else if (nRoll < 85) {
            p_objController.resetToLastParameters();
        } else if (nRoll < 90) {
            std::string strAll;
            p_objController.getAllParameters(strAll);
        } else {
            int nValue = 0;
            p_objController.getParameter(static_cast<int>(objRandom.pick(kHostKeys).nKey), nValue);
        }
    }
}

// Scheme 0 from midnight to 08:00, scheme 1 from 08:00 on, each with its
// own values, saved; automatic mode, the clock before 08:00.
void prepare(vtsim::SimDevice& p_objDevice)
{
    ISensorController& objController = p_objDevice.host().controller();
    objController.setParamMode(0);
    const KeyVal kScheme1[] = {{8000, 1}, {8001, 8}, {8002, 0}, {8003, 24}, {8004, 0},
                               {34, 70},  {2368, 1}, {2416, 1}, {2385, 1},  {145, 40}};
    const KeyVal kScheme0[] = {{8000, 1}, {8001, 0}, {8002, 0}, {8003, 8}, {8004, 0}, {34, 50}, {2368, 0}};
    objController.setParamScheme(1);
    for (const KeyVal& stRecord : kScheme1)
        objController.setParameter(static_cast<int>(stRecord.key), static_cast<int>(stRecord.value), true);
    objController.flush();
    objController.setParamScheme(0);
    for (const KeyVal& stRecord : kScheme0)
        objController.setParameter(static_cast<int>(stRecord.key), static_cast<int>(stRecord.value), true);
    objController.flush();
    objController.setParamMode(1);
}

LocalTimeRecord at(vtsim::SimDevice& p_objDevice, int p_nHour, int p_nMinute)
{
    LocalTimeRecord stTime = p_objDevice.clock().now();
    stTime.hour = static_cast<uint16_t>(p_nHour);
    stTime.minute = static_cast<uint16_t>(p_nMinute);
    stTime.second = 0;
    return stTime;
}

// What must hold at a quiet point; empty when it does.
std::string quietCheck(vtsim::SimDevice& p_objDevice, const World& p_stWorld, const ModelRules& p_stRules)
{
    ISensorController& objController = p_objDevice.host().controller();
    int nScheme = -1;
    objController.getParamScheme(nScheme);
    if (nScheme < 0)
        return "no scheme is current";
    std::string strBroken;
    auto fnStored = [&](u32 p_nKey) {
        u32 nValue = 0xDEADBEEF;
        objController.getKeyValFromCache(static_cast<u32>(nScheme), p_nKey, nValue);
        return nValue;
    };
    for (u32 nKey : p_stWorld.keys) {
        KeyRow stRow = rowOf(nKey);
        if (stRow.eHandler == Handler::None || stRow.eHandler == Handler::User ||
            stRow.eHandler == Handler::Mirror)
            continue;
        int32_t nIsp = isp_sim::value(static_cast<int32_t>(stRow.nCmd));
        int32_t nStored = static_cast<int32_t>(fnStored(nKey));
        if (nIsp != nStored)
            strBroken += "  key " + std::to_string(nKey) + ": scheme " + std::to_string(nScheme) +
                         " stores " + std::to_string(nStored) + ", the ISP holds " + std::to_string(nIsp) +
                         "\n";
    }
    for (u32 nCmd : p_stRules.bModuleSeesIsp ? notifiedCommands() : std::vector<u32>()) {
        // The corridor mode tells the module a mirror the ISP is not sent.
        if (nCmd == kMirrorCommand)
            continue;
        int nTold = 0;
        int32_t nIsp = isp_sim::value(static_cast<int32_t>(nCmd));
        if (p_objDevice.videoGate().lastTold(static_cast<int>(nCmd), nTold) && nTold != nIsp)
            strBroken += "  command " + std::to_string(nCmd) + ": the video module was last told " +
                         std::to_string(nTold) + ", the ISP holds " + std::to_string(nIsp) + "\n";
    }
    if (static_cast<u32>(nScheme) < p_stWorld.nSchemeSum && objController.flush() == 0) {
        std::vector<KeyVal> vecRecords;
        for (u32 nKey : p_stWorld.keys)
            vecRecords.push_back({nKey, fnStored(nKey)});
        std::string strWanted(reinterpret_cast<const char*>(vecRecords.data()),
                              vecRecords.size() * sizeof(KeyVal));
        if (vt::readFile(vtsim::schemeFile(nScheme)) != strWanted)
            strBroken += "  flush returned 0, but sensor" + std::to_string(nScheme) +
                         ".cfg does not hold the scheme's stored values\n";
        u32 nVersion = 0;
        if (!vtsim::readVersion(nVersion) || nVersion != kVersion)
            strBroken += "  flush returned 0, but the version file does not hold 8\n";
    }
    return strBroken;
}

}  // namespace

int concurrentCheck(const Setup& p_stSetup, uint64_t p_nSeed, double p_dSeconds, FILE* p_pOut)
{
    Camera stCamera = readCamera(p_stSetup);
    DeviceRun objRun(p_stSetup);
    vtsim::SimDevice& objDevice = objRun.device();
    ISensorController& objController = objDevice.host().controller();
    Clock::time_point objBegin = Clock::now();
    // The order of every command the module hears of is followed, but:
    // - the mirror's (2384): the corridor mode's handler tells the module
    //   the stored mirror recombined with the new corridor mode, which the
    //   ISP is not sent (its 2384 keeps the old combination until the next
    //   mirror set); the quiet point leaves it out for the same reason;
    // - none, with the old contract (24.1 left out), which promised nothing
    //   of the module's view.
    // No other exception is needed: the handlers that tell the module before
    // their ISP call (stabilisation, the mirror, the corridor mode) do so
    // only when called alone, outside any operation, and the hosts here call
    // operations, whose notices go out after the locks and are withdrawn
    // when the ISP refuses the value; no fault of the ISP is made here, and
    // a value it refused is no value it took.
    std::vector<u32> vecOrdered;
    for (u32 nCmd : p_stSetup.stRules.bModuleSeesIsp ? notifiedCommands() : std::vector<u32>())
        if (nCmd != kMirrorCommand)
            vecOrdered.push_back(nCmd);
    OrderCheck objOrder(vecOrdered);
    auto fnSince = [&] { return std::chrono::duration<double>(Clock::now() - objBegin).count(); };
    int nRound = 0;
    int nLostRounds = 0;
    double dLongest = 0;
    while (std::chrono::duration<double>(Clock::now() - objBegin).count() < p_dSeconds) {
        ++nRound;
        objDevice.videoGate().setDelay(0);
        prepare(objDevice);
        objDevice.clock().freezeAt(at(objDevice, 7, 59));
        objDevice.core().stepPass();
        objDevice.videoGate().setDelay(kModuleDelay);
        objOrder.begin(nRound);
        objDevice.videoGate().setTap(
            [&objOrder](int p_nCmd, int p_nValue) { objOrder.told(p_nCmd, p_nValue); });
        Clock::time_point objRoundBegin = Clock::now();

        // A stale notice ends the check at once, named; a round that never
        // ends is a deadlock: said so, and the check ends.
        std::mutex objRoundMutex;
        std::condition_variable objRoundEnd;
        bool bRoundOver = false;
        std::thread objWatchdog([&] {
            std::unique_lock<std::mutex> lock(objRoundMutex);
            while (!objRoundEnd.wait_for(lock, kWatchPoll, [&] { return bRoundOver; })) {
                std::string strBroken = objOrder.broken();
                if (!strBroken.empty()) {
                    fprintf(p_pOut, "model-check: after %.2f s (seed %llu), %s\n", fnSince(),
                            static_cast<unsigned long long>(p_nSeed), strBroken.c_str());
                    fflush(p_pOut);
                    _exit(1);
                }
                if (Clock::now() - objRoundBegin >= kRoundLimit) {
                    fprintf(
                        p_pOut,
                        "model-check: round %d (seed %llu) did not end within %lld s: a deadlock, or notices "
                        "that never end\n",
                        nRound, static_cast<unsigned long long>(p_nSeed),
                        static_cast<long long>(kRoundLimit.count()));
                    fflush(p_pOut);
                    _exit(1);
                }
            }
        });
        std::atomic<bool> bHostsDone{false};
        std::string strClockError;
        std::thread objClockThread([&] {
            bool bLate = false;
            try {
                while (!bHostsDone) {
                    bLate = !bLate;
                    objDevice.clock().freezeAt(at(objDevice, bLate ? 8 : 7, bLate ? 0 : 59));
                    objDevice.core().stepPass();
                }
            } catch (const std::exception& e) {
                strClockError = e.what();
            }
        });
        std::vector<std::thread> vecHosts;
        for (int i = 0; i < kHostThreads; ++i)
            vecHosts.emplace_back(hostCalls, std::ref(objController),
                                  p_nSeed * 1000003ULL + static_cast<uint64_t>(nRound) * 31ULL +
                                      static_cast<uint64_t>(i));
        for (std::thread& objHost : vecHosts)
            objHost.join();
        bHostsDone = true;
        objClockThread.join();
        {
            std::lock_guard<std::mutex> lock(objRoundMutex);
            bRoundOver = true;
        }
        objRoundEnd.notify_all();
        objWatchdog.join();
        dLongest = std::max(dLongest, std::chrono::duration<double>(Clock::now() - objRoundBegin).count());

        objDevice.videoGate().setTap(nullptr);
        objDevice.videoGate().setDelay(0);
        std::string strOrder = objOrder.broken();
        if (!strOrder.empty()) {
            fprintf(p_pOut, "model-check: after %.2f s (seed %llu), %s\n", fnSince(),
                    static_cast<unsigned long long>(p_nSeed), strOrder.c_str());
            return 1;
        }
        if (objOrder.lost())
            ++nLostRounds;
        if (!strClockError.empty()) {
            fprintf(p_pOut, "model-check: round %d (seed %llu): %s\n", nRound,
                    static_cast<unsigned long long>(p_nSeed), strClockError.c_str());
            return 1;
        }
        std::string strBroken = quietCheck(objDevice, stCamera.stWorld, p_stSetup.stRules);
        objDevice.console().take();
        objDevice.events().take();
        if (!strBroken.empty()) {
            fprintf(p_pOut, "model-check: at the quiet point after round %d (%.1f s, seed %llu):\n%s", nRound,
                    std::chrono::duration<double>(Clock::now() - objBegin).count(),
                    static_cast<unsigned long long>(p_nSeed), strBroken.c_str());
            return 1;
        }
    }
    fprintf(
        p_pOut,
        "model-check: every quiet point and the module's order held in %d rounds of %d host threads in %.1f "
        "s (the longest round %.2f s, a value told at most %zu sets behind the ISP's)\n",
        nRound, kHostThreads, fnSince(), dLongest, objOrder.worstLag());
    if (nLostRounds > 0)
        fprintf(p_pOut,
                "model-check: in %d rounds the ISP's call log dropped calls between two notifications: their "
                "order was not checked\n",
                nLostRounds);
    return 0;
}

}  // namespace model
