#include "KeyedMutex.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST(KeyedMutexTest, StaticInitialiserIsReadyWithoutInit)
{
    static KeyedMutex s_mutex = KEYED_MUTEX_INITIALIZER;
    EXPECT_TRUE(s_mutex.isValid());
    EXPECT_EQ(0, s_mutex.lock());
    EXPECT_EQ(0, s_mutex.unlock());
}

}  // namespace
