// The controller's hot paths on the shipped camera (factory files, the
// S2M profile of the simulated ISP, debug level 1 without a sign file,
// a video module that accepts every notification), each against the bare
// work it wraps:
//
// - setParameters of the 85 factory keys, every value new, cache mode,
//   against 85 bare ia_ioctrl calls plus the existence checks of the debug
//   sign file that the controller's prints require (counted on the code
//   side: sign_checks_per_record);
// - one idle pass of the sensor thread (no switch) in CPU time, its wait
//   scaled down; the floor is the same wait, a clock read and a lock;
// - the same 85 values as a text, against the KeyVal array: the host's
//   path, under the controller lock and the scheme table lock, against the
//   unlocked path; both stamp the video module's notifications in ISP order
//   and tell them at their end;
// - getAllParameters against the ISP's correction and a copy of the array;
// - flush of one scheme against a bare write, fsync, rename and folder
//   fsync of the same 680 bytes.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchPairs.h"
#include "DeviceSandbox.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "KelDeviceTime.h"
#include "ModuleConfigure.h"
#include "RuntimeControl.h"
#include "SensorDebug.h"
#include "SensorKeyVal.h"
#include "TavrinTime.h"

// Every existence test of the debug sign file made by the library lands
// here first; the count tells how many the prints cost.
std::atomic<long> g_nSignChecks{0};

extern "C" int access(const char* p_szPath, int p_nMode)
{
    using AccessFn = int (*)(const char*, int);
    static AccessFn s_fnReal = reinterpret_cast<AccessFn>(dlsym(RTLD_NEXT, "access"));
    if (strcmp(p_szPath, SNS_DEBUG_SIGN_FILE) == 0)
        g_nSignChecks.fetch_add(1, std::memory_order_relaxed);
    return s_fnReal(p_szPath, p_nMode);
}

namespace {

const char* const kDetail = "max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)";

// The camera application's video module, as cheap as one can be.
class AcceptingVideo : public VideoStreamModule {
public:
    int notifySensorParam(int, int) override { return 0; }
};

// One controller for the whole program, started on the shipped camera in
// manual mode with scheme 0 current, so the thread's passes leave the
// scheme table to the benchmarks.
struct Camera {
    AcceptingVideo objVideo;
    ISensorController objController;
    std::vector<KeyVal> vecFactory;  // scheme 0 as saved
    std::vector<KeyVal> vecOther;  // every value but the window different

    Camera()
    {
        vt::layShippedCamera();
        unlink(SNS_DEBUG_SIGN_FILE);
        isp_sim::loadProfile(VT_SOURCE_DIR "/data/device/S2M.profile");
        RuntimeControl::setDeviceTimeFixed(LocalTimeRecord{2026, 12, 0, 20, 12, 0, 0, 0});
        RuntimeControl::setWaitScale(0.01);
        objController.setVideoStreamModule(&objVideo);
        ModuleConfigure objConfigure;
        objConfigure.setModuleId(17);
        objConfigure.setDetail(kDetail);
        objController.init(objConfigure);
        objController.setParamMode(0);
        std::string strBytes = vt::readFile("/mnt/mtd/code/config_file/sensor0.cfg");
        vecFactory.resize(strBytes.size() / sizeof(KeyVal));
        memcpy(vecFactory.data(), strBytes.data(), vecFactory.size() * sizeof(KeyVal));
        vecOther = vecFactory;
        for (size_t i = 5; i < vecOther.size(); ++i)
            vecOther[i].value += 1;
    }
};

Camera& camera()
{
    static Camera* s_pCamera = new Camera;  // lives to the end of the process
    return *s_pCamera;
}

// The two value sets in turn, so every value of an application is new.
const std::vector<KeyVal>& nextValues(long p_nRound)
{
    return p_nRound % 2 == 0 ? camera().vecOther : camera().vecFactory;
}

long signChecksOfOneApplication()
{
    Camera& cam = camera();
    std::vector<KeyVal> vecValues = cam.vecOther;
    long nBefore = g_nSignChecks.load();
    cam.objController.setParameters(vecValues.data(), static_cast<u32>(vecValues.size()), true);
    long nChecks = g_nSignChecks.load() - nBefore;
    vecValues = cam.vecFactory;
    cam.objController.setParameters(vecValues.data(), static_cast<u32>(vecValues.size()), true);
    return nChecks;
}

void BM_SetParameters85(benchmark::State& state)
{
    Camera& cam = camera();
    long nRound = 0;
    long nBefore = g_nSignChecks.load();
    for (auto _ : state) {
        std::vector<KeyVal> vecValues = nextValues(nRound++);
        benchmark::DoNotOptimize(
            cam.objController.setParameters(vecValues.data(), static_cast<u32>(vecValues.size()), true));
    }
    double dRecords = static_cast<double>(state.iterations()) * static_cast<double>(cam.vecFactory.size());
    state.counters["sign_checks_per_record"] = static_cast<double>(g_nSignChecks.load() - nBefore) / dRecords;
    if (nRound % 2 == 1) {
        std::vector<KeyVal> vecBack = cam.vecFactory;
        cam.objController.setParameters(vecBack.data(), static_cast<u32>(vecBack.size()), true);
    }
}
BENCHMARK(BM_SetParameters85);

void BM_BareIoctrl85WithSignChecks(benchmark::State& state)
{
    static const long s_nChecks = signChecksOfOneApplication();
    long nRound = 0;
    for (auto _ : state) {
        std::vector<KeyVal> vecValues = nextValues(nRound++);
        for (KeyVal& kv : vecValues)
            if (kv.key < 8000 || kv.key > 8004)
                benchmark::DoNotOptimize(ia_ioctrl(static_cast<ia_cmd_e>(kv.key), IA_CMD_OPT_SET, &kv.value));
        for (long i = 0; i < s_nChecks; ++i)
            benchmark::DoNotOptimize(access(SNS_DEBUG_SIGN_FILE, F_OK));
    }
    state.counters["sign_checks"] = static_cast<double>(s_nChecks);
}
BENCHMARK(BM_BareIoctrl85WithSignChecks);

// The pass waits its (scaled) second in a sleep, which takes no CPU time.
void BM_SensorThreadIdlePass(benchmark::State& state)
{
    Camera& cam = camera();
    cam.objController.setParamMode(1);
    RuntimeControl::setWaitScale(0.0001);
    for (auto _ : state)
        benchmark::DoNotOptimize(cam.objController.sensorThread());
    RuntimeControl::setWaitScale(0.01);
    cam.objController.setParamMode(0);
}
BENCHMARK(BM_SensorThreadIdlePass)->Iterations(5000);

// What any pass costs: its scaled wait, a clock read and a lock.
void BM_WaitClockReadAndLock(benchmark::State& state)
{
    std::mutex objMutex;
    RuntimeControl::setWaitScale(0.0001);
    for (auto _ : state) {
        TavrinTime::wait(TavrinTime(1, 0));
        std::lock_guard<std::mutex> guard(objMutex);
        benchmark::DoNotOptimize(KelDeviceTime::getCurrentTime());
    }
    RuntimeControl::setWaitScale(0.01);
}
BENCHMARK(BM_WaitClockReadAndLock)->Iterations(5000);

void BM_SetParametersText85(benchmark::State& state)
{
    Camera& cam = camera();
    std::string strTexts[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<KeyVal> vecValues = nextValues(i);
        keyval_st2str(strTexts[i], vecValues.data(), static_cast<u32>(vecValues.size()));
    }
    long nRound = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cam.objController.setParameters(strTexts[nRound++ % 2], true));
    if (nRound % 2 == 1)
        cam.objController.setParameters(strTexts[1], true);
}
BENCHMARK(BM_SetParametersText85);

void BM_GetAllParameters(benchmark::State& state)
{
    Camera& cam = camera();
    for (auto _ : state) {
        std::string strOut;
        benchmark::DoNotOptimize(cam.objController.getAllParameters(strOut));
    }
}
BENCHMARK(BM_GetAllParameters);

void BM_CorrectAndCopyArray(benchmark::State& state)
{
    Camera& cam = camera();
    std::vector<KeyVal> vecScheme = cam.vecFactory;
    for (auto _ : state) {
        keyval_correct(vecScheme.data(), static_cast<u32>(vecScheme.size()));
        std::vector<KeyVal> vecCopy = vecScheme;
        benchmark::DoNotOptimize(vecCopy.data());
    }
}
BENCHMARK(BM_CorrectAndCopyArray);

void BM_Flush(benchmark::State& state)
{
    Camera& cam = camera();
    for (auto _ : state)
        benchmark::DoNotOptimize(cam.objController.flush());
}
BENCHMARK(BM_Flush)->UseRealTime();

void BM_BareSave680(benchmark::State& state)
{
    const std::vector<KeyVal>& vecScheme = camera().vecFactory;
    const char* szFile = "/mnt/mtd/code/config_file/bare.cfg";
    const char* szTmp = "/mnt/mtd/code/config_file/bare.cfg.tmp";
    for (auto _ : state) {
        int fd = open(szTmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(fd, vecScheme.data(), vecScheme.size() * sizeof(KeyVal)));
        fsync(fd);
        close(fd);
        rename(szTmp, szFile);
        int nDir = open("/mnt/mtd/code/config_file", O_RDONLY | O_DIRECTORY);
        fsync(nDir);
        close(nDir);
    }
}
BENCHMARK(BM_BareSave680)->UseRealTime();

}  // namespace

VT_BENCH_PAIRS({"setParameters 85 new values (cache)", "BM_SetParameters85", "BM_BareIoctrl85WithSignChecks",
                1.15},
               {"sensor thread idle pass (CPU)", "BM_SensorThreadIdlePass/iterations:5000",
                "BM_WaitClockReadAndLock/iterations:5000"},
               {"setParameters text of 85 items", "BM_SetParametersText85", "BM_SetParameters85", 2.0},
               {"getAllParameters, 85 items", "BM_GetAllParameters", "BM_CorrectAndCopyArray", 2.0},
               {"flush of one scheme (680 bytes)", "BM_Flush/real_time", "BM_BareSave680/real_time"});
