// Held waits: while a caller holds them, a GThread's TavrinTime::wait lasts
// until the caller lets the pass go, and the caller knows when the pass is
// over; a stop ends a held wait, and waits off a GThread end at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GThread.h"
#include "RuntimeControl.h"
#include "TavrinTime.h"

namespace {

// A pass as the sensor thread makes it: a one-second wait, then the work.
struct Passes {
    std::atomic<int> nDone{0};
    int pass()
    {
        TavrinTime::wait(TavrinTime(1, 0));
        ++nDone;
        return 0;
    }
};

class ThreadWaits : public testing::Test {
protected:
    void SetUp() override { RuntimeControl::holdThreadWaits(true); }
    void TearDown() override { RuntimeControl::holdThreadWaits(false); }

    Passes m_objPasses;
    GThread m_objThread{function<int>(bind_funcobj(&Passes::pass, &m_objPasses)), "HeldThread",
                        function<int>(GThread::emptyFun), function<int>(GThread::emptyFun)};
};

double secondsSince(std::chrono::steady_clock::time_point p_objBegin)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_objBegin).count();
}

TEST_F(ThreadWaits, EachReleaseLetsExactlyOnePassGo)
{
    ASSERT_TRUE(m_objThread.start());
    ASSERT_TRUE(RuntimeControl::settleThreads(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(0, m_objPasses.nDone.load());
    auto objBegin = std::chrono::steady_clock::now();
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(RuntimeControl::releaseThreadWaits(10));
        EXPECT_EQ(i, m_objPasses.nDone.load());
    }
    // None of the five one-second waits was slept.
    EXPECT_LT(secondsSince(objBegin), 1.0);
    EXPECT_TRUE(m_objThread.stop());
}

TEST_F(ThreadWaits, StopEndsAHeldWait)
{
    ASSERT_TRUE(m_objThread.start());
    ASSERT_TRUE(RuntimeControl::settleThreads(10));
    auto objBegin = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_objThread.stop());
    EXPECT_LT(secondsSince(objBegin), 1.0);
    // The pass that was waiting ended; nothing is left to settle.
    EXPECT_EQ(1, m_objPasses.nDone.load());
    EXPECT_TRUE(RuntimeControl::settleThreads(0.01));
}

TEST_F(ThreadWaits, AWaitOffAGThreadEndsAtOnce)
{
    auto objBegin = std::chrono::steady_clock::now();
    TavrinTime::wait(TavrinTime(1, 0));
    EXPECT_LT(secondsSince(objBegin), 0.5);
}

TEST_F(ThreadWaits, SettlingFailsWhileAPassDoesNotComeBack)
{
    std::atomic<bool> bGo{false};
    struct Stuck {
        std::atomic<bool>* pGo;
        int pass()
        {
            while (!pGo->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            TavrinTime::wait(TavrinTime(1, 0));
            return 0;
        }
    } stStuck{&bGo};
    GThread objStuck(function<int>(bind_funcobj(&Stuck::pass, &stStuck)), "StuckThread",
                     function<int>(GThread::emptyFun), function<int>(GThread::emptyFun));
    ASSERT_TRUE(objStuck.start());
    EXPECT_FALSE(RuntimeControl::settleThreads(0.05));
    bGo = true;
    EXPECT_TRUE(RuntimeControl::settleThreads(10));
    EXPECT_TRUE(objStuck.stop());
}

TEST_F(ThreadWaits, LettingGoOfTheWaitsLetsThePassesRun)
{
    ASSERT_TRUE(m_objThread.start());
    ASSERT_TRUE(RuntimeControl::settleThreads(10));
    RuntimeControl::setWaitScale(0.001);
    RuntimeControl::holdThreadWaits(false);
    for (int i = 0; i < 200 && m_objPasses.nDone.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(m_objPasses.nDone.load(), 3);
    EXPECT_TRUE(m_objThread.stop());
    RuntimeControl::setWaitScale(1);
}

}  // namespace
