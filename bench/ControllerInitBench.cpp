// init on a first start with the shipped camera files and the S2M
// profile, its one-second pass not waited for (wait scale 0): the
// configuration and style merge, the factory values, the removal command,
// four scheme files and the version file, the key-command table and the
// first switch; then uinit. The floor is the flash work alone: five bare
// saves (write, fsync, rename, folder fsync) of the same sizes.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchPairs.h"
#include "DeviceSandbox.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "ModuleConfigure.h"
#include "RuntimeControl.h"
#include "SensorDebug.h"

namespace {

const char* const kConfigDir = "/mnt/mtd/code/config_file";

void emptyFlash()
{
    for (int i = 0; i < 4; ++i)
        unlink((std::string(kConfigDir) + "/sensor" + std::to_string(i) + ".cfg").c_str());
    unlink((std::string(kConfigDir) + "/snsversion.cfg").c_str());
}

void BM_InitFirstStart(benchmark::State& state)
{
    vt::layShippedCamera();
    unlink(SNS_DEBUG_SIGN_FILE);
    isp_sim::loadProfile(VT_SOURCE_DIR "/data/device/S2M.profile");
    RuntimeControl::setDeviceTimeFixed(LocalTimeRecord{2026, 12, 0, 20, 12, 0, 0, 0});
    RuntimeControl::setWaitScale(0);
    ModuleConfigure objConfigure;
    objConfigure.setModuleId(17);
    objConfigure.setDetail("max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)");
    for (auto _ : state) {
        state.PauseTiming();
        emptyFlash();
        isp_sim::reset();
        state.ResumeTiming();
        ISensorController objController;
        objController.init(objConfigure);
        objController.uinit();
    }
}
BENCHMARK(BM_InitFirstStart)->UseRealTime();

void save(const std::string& p_strName, const std::vector<char>& p_vecBytes)
{
    std::string strFile = std::string(kConfigDir) + "/" + p_strName;
    std::string strTmp = strFile + ".tmp";
    int fd = open(strTmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, p_vecBytes.data(), p_vecBytes.size()));
    fsync(fd);
    close(fd);
    rename(strTmp.c_str(), strFile.c_str());
    int nDir = open(kConfigDir, O_RDONLY | O_DIRECTORY);
    fsync(nDir);
    close(nDir);
}

void BM_FiveBareSaves(benchmark::State& state)
{
    vt::makeDirs(kConfigDir);
    const std::vector<char> vecScheme(85 * 8, 1);
    const std::vector<char> vecVersion(4, 8);
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            save("bare" + std::to_string(i) + ".cfg", vecScheme);
        save("bareversion.cfg", vecVersion);
    }
}
BENCHMARK(BM_FiveBareSaves)->UseRealTime();

}  // namespace

VT_BENCH_PAIRS({"init on a first start, no wait", "BM_InitFirstStart/real_time",
                "BM_FiveBareSaves/real_time"});
