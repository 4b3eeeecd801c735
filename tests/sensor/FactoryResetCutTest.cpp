// A factory reset cut short at random moments, as a power cut cuts it:
// whatever the moment, the next start finds the saved schemes as they were
// or the whole factory set, never some of each.
//
// Each round runs a camera application that starts and resets in a PID
// namespace of its own, and kills it (with the shell and the rm it may be
// running) at a random moment of the reset; then a fresh start looks at
// what the flash holds. Eight workers run their rounds side by side, each
// in a mount namespace of its own with its own configuration folder bound
// over the camera's and its own /tmp (where every start merges its style).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

constexpr int kWorkers = 8;
constexpr int kRoundsPerWorker = 50;
constexpr int kSchemes = 4;
const char* const kDetail = "max_scheme=4)";
const char* const kConfigDir = "/mnt/mtd/code/config_file";

struct Tally {
    int saved = 0;  // rounds whose next start found the saved schemes
    int factory = 0;  // ... the whole factory set
    int mixed = 0;  // ... anything else
    int cut = 0;  // rounds cut with the version file gone
    int halfDeleted = 0;  // rounds cut with some scheme files deleted and others not
    char detail[256] = {0};  // the first mixed round
};

// What scheme i holds in the user's set and in the factory set.
std::vector<KeyVal> savedScheme(int i)
{
    std::vector<KeyVal> vecScheme = vt::tinyScheme(i == 0 ? 1 : 0, 0, 0, 24, 0);
    vt::setValue(vecScheme, KEY_BRIGHTNESS, 70 + i);
    return vecScheme;
}

std::vector<KeyVal> factoryScheme(int i) { return vt::tinyScheme(i == 0 ? 1 : 0, 0, 0, 24, 0); }

double secondsSince(std::chrono::steady_clock::time_point p_start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_start).count();
}

void laySavedSet()
{
    for (const auto& entry : std::filesystem::directory_iterator(kConfigDir))
        std::filesystem::remove_all(entry.path());
    for (int i = 0; i < kSchemes; ++i)
        vt::writeScheme(vt::schemeFile(i), savedScheme(i));
    vt::writeVersion(8);
}

// The camera application of one round: a start, then a reset, telling the
// worker on p_nReport when the reset begins ('r') and when it has ended.
[[noreturn]] void runCamera(int p_nReport)
{
    std::unique_ptr<ISensorController> pCamera = std::make_unique<ISensorController>();
    pCamera->init(vt::moduleConfigure(kDetail));
    char cBegin = 'r';
    if (write(p_nReport, &cBegin, 1) != 1)
        _exit(3);
    pCamera->resetParameters();
    char cEnd = 'e';
    _exit(write(p_nReport, &cEnd, 1) == 1 ? 0 : 3);
}

// One round: the camera in a PID namespace of its own, killed p_dDelay
// seconds after its reset began (never, when negative). The seconds the
// reset took when it was not killed, else 0.
double cutRound(double p_dDelay)
{
    void* pShared = mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (pShared == MAP_FAILED)
        return -1;
    double* pTook = static_cast<double*>(pShared);
    *pTook = 0;
    pid_t nRound = fork();
    if (nRound == 0) {
        // The first child made after this is the namespace's first process;
        // killing it kills everything it started, the shell's rm included.
        int aPipe[2];
        if (unshare(CLONE_NEWPID) != 0 || pipe2(aPipe, O_CLOEXEC) != 0)
            _exit(4);
        pid_t nCamera = fork();
        if (nCamera == 0)
            runCamera(aPipe[1]);
        close(aPipe[1]);
        char c = 0;
        if (nCamera > 0 && read(aPipe[0], &c, 1) == 1 && c == 'r') {
            auto start = std::chrono::steady_clock::now();
            if (p_dDelay < 0) {
                if (read(aPipe[0], &c, 1) == 1)
                    *pTook = secondsSince(start);
            } else {
                std::this_thread::sleep_for(std::chrono::duration<double>(p_dDelay));
                kill(nCamera, SIGKILL);
            }
        }
        _exit(nCamera > 0 && waitpid(nCamera, nullptr, 0) == nCamera ? 0 : 4);
    }
    waitpid(nRound, nullptr, 0);
    double dTook = *pTook;
    munmap(pShared, sizeof(double));
    return dTook;
}

// What a fresh start finds: every scheme saved, every scheme factory, or a mix.
void judgeFreshStart(Tally& p_stTally, int p_nRound)
{
    bool bCut = !vt::fileExists(vt::kVersionFile);
    int nLeft = 0;
    for (int i = 0; i < kSchemes; ++i)
        nLeft += vt::fileExists(vt::schemeFile(i));
    p_stTally.halfDeleted += nLeft > 0 && nLeft < kSchemes;
    std::unique_ptr<ISensorController> pCamera = std::make_unique<ISensorController>();
    pCamera->init(vt::moduleConfigure(kDetail));
    int nSaved = 0;
    int nFactory = 0;
    std::string strSchemes;
    for (int i = 0; i < kSchemes; ++i) {
        std::vector<KeyVal> vecHeld = vt::tinyFactory();
        for (KeyVal& kv : vecHeld)
            pCamera->getKeyValFromCache(static_cast<u32>(i), kv.key, kv.value);
        bool bFile = vt::readScheme(vt::schemeFile(i)) == vecHeld;
        bool bSaved = bFile && vecHeld == savedScheme(i);
        bool bFactory = bFile && vecHeld == factoryScheme(i);
        nSaved += bSaved;
        nFactory += bFactory;
        strSchemes += bSaved ? " saved" : bFactory ? " factory" : " other";
    }
    pCamera->uinit();
    p_stTally.cut += bCut;
    if (nSaved == kSchemes && !bCut) {
        ++p_stTally.saved;
    } else if (nFactory == kSchemes) {
        ++p_stTally.factory;
    } else if (p_stTally.mixed++ == 0) {
        snprintf(p_stTally.detail, sizeof(p_stTally.detail), "round %d, version file %s:%s", p_nRound,
                 bCut ? "gone" : "kept", strSchemes.c_str());
    }
}

// The shell's rm as on a slow flash, where deleting takes its time: one
// entry after the other, with a pause between them, so that a cut can find
// the saved schemes deleted in part.
const char* const kSlowRm = R"(#!/bin/sh
for entry; do
  case $entry in -*) continue ;; esac
  /bin/rm -rf -- "$entry"
  sleep 0.002
done
)";

// A worker: its own configuration folder, then its rounds. The first
// round is not cut; it measures how long a reset takes here, so that the
// cuts spread over the whole reset whatever the build's speed.
[[noreturn]] void runWorker(int p_nWorker, int p_nResult)
{
    Tally stTally;
    const std::string strOwn = "/mnt/cut/" + std::to_string(p_nWorker);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !vt::makeDirs(strOwn) || mount(strOwn.c_str(), kConfigDir, nullptr, MS_BIND, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "size=1m") != 0) {
        snprintf(stTally.detail, sizeof(stTally.detail), "worker %d: no folder of its own: %s", p_nWorker,
                 strerror(errno));
        stTally.mixed = -1;
        _exit(write(p_nResult, &stTally, sizeof(stTally)) == sizeof(stTally) ? 0 : 1);
    }
    vt::makeDirs("/tmp/slow-flash");
    vt::writeFile("/tmp/slow-flash/rm", kSlowRm);
    chmod("/tmp/slow-flash/rm", 0755);
    setenv("PATH",
           ("/tmp/slow-flash:" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
    std::mt19937 random(20261221u + static_cast<unsigned>(p_nWorker));
    laySavedSet();
    double dReset = cutRound(-1);
    std::uniform_real_distribution<double> delay(0, dReset * 1.2);
    for (int nRound = 0; nRound < kRoundsPerWorker; ++nRound) {
        laySavedSet();
        cutRound(delay(random));
        judgeFreshStart(stTally, nRound);
    }
    _exit(write(p_nResult, &stTally, sizeof(stTally)) == sizeof(stTally) ? 0 : 1);
}

TEST(FactoryResetCut, TheNextStartFindsTheSavedSetOrTheWholeFactorySet)
{
    vt::clearDevice();
    vt::layDevice(vt::kTinyStyle);
    std::string strError;
    ASSERT_TRUE(isp_sim::loadProfileText(vt::kTinyProfile, &strError)) << strError;
    RuntimeControl::setWaitScale(0.001);
    RuntimeControl::setDeviceTimeFixed(vt::clockAt(12, 0));

    std::vector<std::pair<pid_t, int>> vecWorkers;
    for (int w = 0; w < kWorkers; ++w) {
        int aPipe[2];
        ASSERT_EQ(0, pipe2(aPipe, O_CLOEXEC));
        fflush(stdout);
        pid_t nWorker = fork();
        ASSERT_NE(-1, nWorker);
        if (nWorker == 0) {
            close(aPipe[0]);
            runWorker(w, aPipe[1]);
        }
        close(aPipe[1]);
        vecWorkers.emplace_back(nWorker, aPipe[0]);
    }
    Tally stAll;
    for (const auto& [nWorker, nResult] : vecWorkers) {
        Tally stTally;
        ssize_t nRead = read(nResult, &stTally, sizeof(stTally));
        close(nResult);
        int nStatus = 0;
        EXPECT_EQ(nWorker, waitpid(nWorker, &nStatus, 0));
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
        ASSERT_EQ(static_cast<ssize_t>(sizeof(stTally)), nRead);
        if (stTally.mixed < 0)
            GTEST_SKIP() << stTally.detail;
        EXPECT_EQ(0, stTally.mixed) << stTally.detail;
        stAll.saved += stTally.saved;
        stAll.factory += stTally.factory;
        stAll.mixed += stTally.mixed;
        stAll.cut += stTally.cut;
        stAll.halfDeleted += stTally.halfDeleted;
    }
    printf(
        "%d rounds: the next start found the saved set %d times, the factory set %d times, a mix %d times; "
        "%d cuts left no version file, %d left the schemes deleted in part\n",
        kWorkers * kRoundsPerWorker, stAll.saved, stAll.factory, stAll.mixed, stAll.cut, stAll.halfDeleted);
    EXPECT_EQ(kWorkers * kRoundsPerWorker, stAll.saved + stAll.factory + stAll.mixed);
    EXPECT_GT(stAll.halfDeleted, 0) << "no cut came while the saved schemes were being deleted";
}

}  // namespace
