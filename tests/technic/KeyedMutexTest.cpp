#include "KeyedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

KeyedMutex zeroed()
{
    KeyedMutex m;
    memset(&m, 0, sizeof(m));
    return m;
}

TEST(KeyedMutexTest, NeverInitialisedRefusesEveryOperation)
{
    KeyedMutex m = zeroed();
    EXPECT_FALSE(m.isValid());
    EXPECT_EQ(0u, m.getKey());
    EXPECT_EQ(-2, m.lock());
    EXPECT_EQ(-2, m.unlock());
    m.destroy();  // does nothing on an invalid key
    EXPECT_EQ(0u, m.getKey());
}

TEST(KeyedMutexTest, InitMakesItUsable)
{
    KeyedMutex m = zeroed();
    m.init();
    EXPECT_TRUE(m.isValid());
    EXPECT_EQ(0x55AA55AAu, m.getKey());
    EXPECT_EQ(0, m.lock());
    EXPECT_EQ(0, m.unlock());
    m.destroy();
    EXPECT_EQ(0x55AA55AAu, m.getKey());  // destroy leaves the key alone
}

TEST(KeyedMutexTest, InitOnceInitialisesOnlyTheFirstTime)
{
    KeyedMutex m = zeroed();
    EXPECT_EQ(0, m.initOnce());
    EXPECT_EQ(-1, m.initOnce());
    EXPECT_TRUE(m.isValid());
    m.destroy();
}

TEST(KeyedMutexTest, AnyOtherKeyIsUnusable)
{
    KeyedMutex m = zeroed();
    m.init();
    m.destroy();
    m.m_nKey = 0x55AA55AB;
    EXPECT_FALSE(m.isValid());
    EXPECT_EQ(-2, m.lock());
    EXPECT_EQ(-2, m.unlock());
}

// A waiter that gets the lock of a mutex whose key went bad while it waited
// is told -2 and does not keep the lock. The key is a plain field, so the
// change is a deliberate race.
TEST(KeyedMutexTest, KeyLostWhileWaitingGivesMinusTwo)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "changes the key under a waiting thread on purpose";
#endif
    KeyedMutex m = zeroed();
    m.init();
    ASSERT_EQ(0, m.lock());
    std::atomic<int> result{1};
    std::thread waiter([&] { result = m.lock(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it block
    m.m_nKey = 0;
    pthread_mutex_unlock(&m.mutex);  // the key no longer lets unlock through
    waiter.join();
    EXPECT_EQ(-2, result.load());
    EXPECT_EQ(0, pthread_mutex_trylock(&m.mutex));  // the waiter gave it back
    pthread_mutex_unlock(&m.mutex);
    pthread_mutex_destroy(&m.mutex);
}

TEST(KeyedMutexTest, StaticInitialiserIsReadyWithoutInit)
{
    static KeyedMutex s_mutex = KEYED_MUTEX_INITIALIZER;
    EXPECT_TRUE(s_mutex.isValid());
    EXPECT_EQ(0, s_mutex.lock());
    EXPECT_EQ(0, s_mutex.unlock());
}

}  // namespace
