// GThread: nothing before start, the body again and again until stop, stop
// waiting for the pass in progress, restart, the thread's name and the two
// further callbacks.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "GThread.h"

namespace {

void sleepMs(int p_nMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(p_nMilliseconds)); }

// True once p_fnCondition holds, waiting at most two seconds.
template <typename F> bool eventually(F p_fnCondition)
{
    // The condition is tested before the first sleep, so one that already holds costs no time. A
    // timeout gives false and is left to the caller to report.
    for (int i = 0; i < 200; ++i) {
        if (p_fnCondition()) {
            return true;
        }
        sleepMs(10);
    }
    return false;
}

// A body that records its passes; each pass lasts m_nPassMs.
class Recorder {
public:
    explicit Recorder(int p_nPassMs = 1) : m_nPassMs(p_nPassMs) {}

    // The flag covers the whole pass and the count rises just before it is cleared. Once m_bInPass
    // is seen false after a stop, the last pass has been counted as well.
    int pass()
    {
        m_bInPass = true;
        // Linux thread names take at most 16 bytes including the terminating zero. The name is
        // read inside the pass because only there is the thread under test the current one.
        char szName[16] = {0};
        pthread_getname_np(pthread_self(), szName, sizeof(szName));
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_strName = szName;
        }
        sleepMs(m_nPassMs);
        ++m_nPasses;
        m_bInPass = false;
        return 0;
    }
    int started() { return ++m_nStarts; }
    int stopped() { return ++m_nStops; }

    std::string name()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_strName;
    }

    // Written by the thread under test and read by the test while it runs, hence atomic; the
    // string below needs the mutex instead.
    std::atomic<int> m_nPasses{0};
    std::atomic<int> m_nStarts{0};
    std::atomic<int> m_nStops{0};
    std::atomic<bool> m_bInPass{false};

private:
    int m_nPassMs;
    std::mutex m_mutex;
    std::string m_strName;
};

// The caller owns the returned thread. The callbacks are bound to the recorder's address, so the
// recorder must outlive it.
GThread* makeThread(Recorder& p_objRecorder, const std::string& p_strName)
{
    return new GThread(function<int>(bind_funcobj(&Recorder::pass, &p_objRecorder)), p_strName,
                       function<int>(bind_funcobj(&Recorder::started, &p_objRecorder)),
                       function<int>(bind_funcobj(&Recorder::stopped, &p_objRecorder)));
}

}  // namespace

TEST(GThreadTest, NothingRunsBeforeStartAndStopWithoutStartIsHarmless)
{
    Recorder objRecorder;
    GThread* pThread = makeThread(objRecorder, "SensorThread");
    sleepMs(50);
    EXPECT_EQ(objRecorder.m_nPasses.load(), 0);
    // Stopping a thread that was never started succeeds, even twice, and must not run the stop
    // callback.
    EXPECT_TRUE(pThread->stop());
    EXPECT_TRUE(pThread->stop());
    delete pThread;
    EXPECT_EQ(objRecorder.m_nStarts.load(), 0);
    EXPECT_EQ(objRecorder.m_nStops.load(), 0);
}

TEST(GThreadTest, BodyRunsAgainAndAgainUntilStopAndAgainAfterRestart)
{
    Recorder objRecorder;
    GThread* pThread = makeThread(objRecorder, "SensorThread");
    ASSERT_TRUE(pThread->start());
    EXPECT_TRUE(pThread->start());  // already running: no second thread
    EXPECT_TRUE(eventually([&] { return objRecorder.m_nPasses.load() >= 5; }));
    EXPECT_EQ(objRecorder.name(), "SensorThread");
    EXPECT_TRUE(pThread->stop());
    // Taken after stop has returned, so no pass may follow. It is also the base for the restart
    // below, since the recorder goes on counting.
    int nAfterStop = objRecorder.m_nPasses.load();
    sleepMs(50);
    EXPECT_EQ(objRecorder.m_nPasses.load(), nAfterStop);
    // The second start above returned true but ran no start callback; a second thread would have
    // made this 2.
    EXPECT_EQ(objRecorder.m_nStarts.load(), 1);
    EXPECT_EQ(objRecorder.m_nStops.load(), 1);

    ASSERT_TRUE(pThread->start());
    EXPECT_TRUE(eventually([&] { return objRecorder.m_nPasses.load() >= nAfterStop + 5; }));
    EXPECT_TRUE(pThread->stop());
    EXPECT_EQ(objRecorder.m_nStarts.load(), 2);
    EXPECT_EQ(objRecorder.m_nStops.load(), 2);
    delete pThread;
}

TEST(GThreadTest, StopReturnsOnlyAfterThePassInProgress)
{
    Recorder objRecorder(200);
    GThread objThread(function<int>(bind_funcobj(&Recorder::pass, &objRecorder)), "SlowThread",
                      function<int>(GThread::emptyFun), function<int>(GThread::emptyFun));
    ASSERT_TRUE(objThread.start());
    // Waiting for the flag makes sure that stop is called in the middle of a 200 ms pass;
    // otherwise it might find nothing to wait for.
    ASSERT_TRUE(eventually([&] { return objRecorder.m_bInPass.load(); }));
    auto tStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(objThread.stop());
    double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    EXPECT_FALSE(objRecorder.m_bInPass.load());
    EXPECT_GE(objRecorder.m_nPasses.load(), 1);
    // At most the rest of one 200 ms pass has to be waited for; the bound leaves room for a slow
    // machine but not for two more passes.
    EXPECT_LT(dSeconds, 0.5);
    int nPasses = objRecorder.m_nPasses.load();
    // Longer than a pass, so a loop still running would have raised the count by now.
    sleepMs(250);
    EXPECT_EQ(objRecorder.m_nPasses.load(), nPasses);
}

TEST(GThreadTest, DestructorStopsARunningThread)
{
    Recorder objRecorder(20);
    GThread* pThread = makeThread(objRecorder, "DyingThread");
    ASSERT_TRUE(pThread->start());
    ASSERT_TRUE(eventually([&] { return objRecorder.m_nPasses.load() >= 1; }));
    // Deleted without a stop: the destructor has to end the loop, wait for the pass and run the
    // stop callback before it returns, since the thread uses objRecorder.
    delete pThread;
    EXPECT_FALSE(objRecorder.m_bInPass.load());
    EXPECT_EQ(objRecorder.m_nStops.load(), 1);
}

TEST(GThreadTest, LongNamesAreCutToWhatTheSystemKeeps)
{
    Recorder objRecorder;
    GThread* pThread = makeThread(objRecorder, "AVeryLongThreadNameIndeed");
    ASSERT_TRUE(pThread->start());
    ASSERT_TRUE(eventually([&] { return objRecorder.m_nPasses.load() >= 1; }));
    // 15 characters remain, which with the terminating zero fill the 16 bytes.
    EXPECT_EQ(objRecorder.name(), "AVeryLongThread");
    delete pThread;
}

namespace {

struct SelfStopper {
    GThread* pThread = nullptr;
    std::atomic<int> nPasses{0};
    // -1 means that stop has not returned yet; after that it is 1 for true and 0 for false.
    std::atomic<int> nStopResult{-1};
    int pass()
    {
        // Tested for equality, so that after a restart the passes from the fourth on do not stop
        // the thread again.
        if (++nPasses == 3) {
            nStopResult = pThread->stop() ? 1 : 0;
        }
        return 0;
    }
};

struct Thrower {
    std::atomic<int> nPasses{0};
    int pass()
    {
        // The first pass ends normally, so the exception hits a loop that is already going round.
        if (++nPasses == 2) {
            throw std::runtime_error("broken pass");
        }
        return 0;
    }
};

}  // namespace

TEST(GThreadTest, StopFromTheBodyEndsTheLoopAfterThatPass)
{
    SelfStopper objStopper;
    GThread objThread(function<int>(bind_funcobj(&SelfStopper::pass, &objStopper)), "SelfStop",
                      function<int>(GThread::emptyFun), function<int>(GThread::emptyFun));
    // The stopper and the thread refer to each other, so this pointer can only be set once the
    // thread exists, and must be set before start because the third pass uses it.
    objStopper.pThread = &objThread;
    ASSERT_TRUE(objThread.start());
    ASSERT_TRUE(eventually([&] { return objStopper.nStopResult.load() != -1; }));
    // Called from its own thread, stop cannot wait for the pass it is part of and returns false,
    // yet the loop still ends after that pass.
    EXPECT_EQ(objStopper.nStopResult.load(), 0);
    sleepMs(50);
    EXPECT_EQ(objStopper.nPasses.load(), 3);
    // A start from outside runs the loop again.
    ASSERT_TRUE(objThread.start());
    EXPECT_TRUE(eventually([&] { return objStopper.nPasses.load() > 3; }));
    EXPECT_TRUE(objThread.stop());
}

TEST(GThreadTest, BodyThatThrowsEndsTheThreadWithAConsoleLine)
{
    Thrower objThrower;
    GThread objThread(function<int>(bind_funcobj(&Thrower::pass, &objThrower)), "Thrower",
                      function<int>(GThread::emptyFun), function<int>(GThread::emptyFun));
    // Capturing has to begin before the start, as the line is printed from the other thread.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(objThread.start());
    ASSERT_TRUE(eventually([&] { return objThrower.nPasses.load() >= 2; }));
    // The count reaches 2 just before the throw, so the thread needs a moment to catch the
    // exception and print its line.
    sleepMs(50);
    // Stop still returns true when the thread has already ended by itself.
    EXPECT_TRUE(objThread.stop());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[runtime] GThread Thrower: broken pass, thread ends\n");
    EXPECT_EQ(objThrower.nPasses.load(), 2);
}

TEST(GThreadTest, EmptyFunReturnsZero)
{
    function<int> objEmpty(GThread::emptyFun);
    EXPECT_EQ(objEmpty(), 0);
    EXPECT_EQ(GThread::emptyFun(), 0);
}
