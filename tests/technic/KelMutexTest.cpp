#include "KelMutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeviceSandbox.h"
#include "IKelMutexChecker.h"
#include "KelMutexIDAlloc.h"
#include "MemHistory.h"

namespace {

struct Event {
    char kind;  // 'L' lock, 'U' unlock
    KelMutex* mutex;
    std::string file;
    int line;
    int id;
    std::thread::id thread;
};

// Records the events of one watched mutex (the checker sees every mutex of
// the process, the system logger's included).
class RecordingChecker : public IKelMutexChecker {
public:
    explicit RecordingChecker(KelMutex* p_pWatched) : m_pWatched(p_pWatched) {}
    void onLock(KelMutex* m, const char* file, int line, int id) override { add('L', m, file, line, id); }
    void onUnlock(KelMutex* m, const char* file, int line, int id) override { add('U', m, file, line, id); }

    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    void add(char kind, KelMutex* m, const char* file, int line, int id)
    {
        if (m != m_pWatched)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back({kind, m, file ? file : "", line, id, std::this_thread::get_id()});
    }

    KelMutex* m_pWatched;
    std::mutex m_lock;
    std::vector<Event> m_events;
};

// Attaches a checker for the scope of one test.
class CheckerScope {
public:
    explicit CheckerScope(IKelMutexChecker* p_pChecker) { g_pMutexChecker = p_pChecker; }
    ~CheckerScope() { g_pMutexChecker = nullptr; }
};

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Entries of the allocation history with this source position and size.
int trackedAllocations(const char* fileTail, int line, size_t size)
{
    const MemHistoryView history = getMemHistory();
    int count = 0;
    for (const MemHistoryEntry& e : history.entries)
        if (endsWith(e.file, fileTail) && e.line == line && e.size == static_cast<int32_t>(size))
            ++count;
    return count;
}

int defaultCheckerAllocations()
{
    return trackedAllocations("IKelMutexChecker.cpp", 14, sizeof(NullKelMutexChecker));
}

// The default checker comes into being on the first lock of the process.
// Only a global set-up runs before every test and so sees that first lock.
struct FirstLock {
    bool ran = false;
    int idAllocators = -1;  // id allocators allocated before the first lock
    int before = -1;  // default checkers allocated before the first lock
    int whileHeld = -1;  // ... after the first lock, before its unlock
    int afterFirst = -1;  // ... after that unlock
    int afterSecond = -1;  // ... after a second pair on another mutex
};
FirstLock g_firstLock;

class FirstLockEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        g_firstLock.idAllocators = trackedAllocations("KelMutex.cpp", 41, sizeof(KelMutexIDAlloc));
        g_firstLock.before = defaultCheckerAllocations();
        KelMutex first;
        first.Lock("First.cpp", 1);
        g_firstLock.whileHeld = defaultCheckerAllocations();
        first.Unlock("First.cpp", 2);
        g_firstLock.afterFirst = defaultCheckerAllocations();
        KelMutex second;
        second.Lock("Second.cpp", 1);
        second.Unlock("Second.cpp", 2);
        g_firstLock.afterSecond = defaultCheckerAllocations();
        g_firstLock.ran = true;
    }
};
testing::Environment* const g_pFirstLockEnvironment =
    testing::AddGlobalTestEnvironment(new FirstLockEnvironment);

TEST(KelMutexTest, SingletonsComeWithTheFirstMutexAndTheFirstLock)
{
    ASSERT_NE(nullptr, g_pFirstLockEnvironment);
    ASSERT_TRUE(g_firstLock.ran);
    // The system logger's mutex, made before main, brought the id allocator.
    EXPECT_EQ(1, g_firstLock.idAllocators);
    EXPECT_EQ(0, g_firstLock.before);
    EXPECT_EQ(1, g_firstLock.whileHeld);
    EXPECT_EQ(1, g_firstLock.afterFirst);
    EXPECT_EQ(1, g_firstLock.afterSecond);
}

TEST(KelMutexTest, IdsAreLowestFreeAndReused)
{
    auto a = std::make_unique<KelMutex>();
    auto b = std::make_unique<KelMutex>();
    auto c = std::make_unique<KelMutex>();
    // The system logger's mutex, made before main, took the first id, 0.
    EXPECT_EQ(1, a->getMutexID());
    EXPECT_EQ(2, b->getMutexID());
    EXPECT_EQ(3, c->getMutexID());

    const int freed = b->getMutexID();
    b.reset();
    KelMutex d;
    EXPECT_EQ(freed, d.getMutexID());
    KelMutex e;
    EXPECT_EQ(c->getMutexID() + 1, e.getMutexID());
}

TEST(KelMutexTest, BitmapGrowsByTenWordsAtId320)
{
    KelMutexIDAlloc* alloc = KelMutexIDAlloc::getInstance();
    std::vector<std::unique_ptr<KelMutex>> live;
    while (live.empty() || live.back()->getMutexID() < 319)
        live.push_back(std::make_unique<KelMutex>());
    ASSERT_EQ(319, live.back()->getMutexID());
    EXPECT_EQ(10u, alloc->wordCount());

    live.push_back(std::make_unique<KelMutex>());
    EXPECT_EQ(320, live.back()->getMutexID());
    EXPECT_EQ(20u, alloc->wordCount());

    const MemHistoryView history = getMemHistory();
    // The constructor allocates its KeyedMutex first, then the id grows the bitmap.
    const MemHistoryEntry& growth =
        history.entries[(history.nextIndex + kMemHistorySize - 1) % kMemHistorySize];
    EXPECT_TRUE(endsWith(growth.file, "KelMutex.cpp"));
    EXPECT_EQ(68, growth.line);
    EXPECT_EQ(20 * 4, growth.size);
}

TEST(KelMutexTest, IdAllocatorIgnoresIdsOutsideItsBitmap)
{
    KelMutex m;  // makes sure the bitmap exists
    KelMutexIDAlloc* alloc = KelMutexIDAlloc::getInstance();
    const uint32_t words = alloc->wordCount();
    alloc->freeID(-1);
    alloc->freeID(static_cast<int>(words * 32));
    EXPECT_EQ(words, alloc->wordCount());
    KelMutex n;
    EXPECT_NE(m.getMutexID(), n.getMutexID());
}

TEST(KelMutexTest, KeyedMutexIsATrackedAllocation)
{
    KelMutex m;
    const MemHistoryView history = getMemHistory();
    // The id allocator allocates nothing here: its bitmap already has room.
    const MemHistoryEntry& e = history.entries[(history.nextIndex + kMemHistorySize - 1) % kMemHistorySize];
    EXPECT_TRUE(endsWith(e.file, "KelMutex.cpp")) << e.file;
    EXPECT_EQ(133, e.line);
    EXPECT_EQ(static_cast<int32_t>(sizeof(KeyedMutex)), e.size);
}

// A KelMutex image as it lies in memory: its KeyedMutex pointer and its id.
struct KelMutexImage {
    KeyedMutex* pMutex;
    int32_t id;
};
static_assert(sizeof(KelMutexImage) == sizeof(KelMutex), "KelMutex layout");

struct UnusableCase {
    const char* name;
    bool withKeyedMutex;  // false: used before its constructor ran
    uint32_t key;
    bool unlock;
};

class KelMutexUnusableTest : public testing::TestWithParam<UnusableCase> {};

TEST_P(KelMutexUnusableTest, ThrowsWithKeyAndCallerPosition)
{
    const UnusableCase& c = GetParam();
    KeyedMutex keyed;
    memset(&keyed, 0, sizeof(keyed));
    keyed.m_nKey = c.key;
    alignas(KelMutex) unsigned char storage[sizeof(KelMutex)];
    const KelMutexImage image = {c.withKeyedMutex ? &keyed : nullptr, 0};
    memcpy(storage, &image, sizeof(image));
    KelMutex* mutex = reinterpret_cast<KelMutex*>(storage);

    char expected[256];
    snprintf(expected, sizeof(expected),
             "Mutex(0x%" PRIxPTR ") not initialized(Key=%x),lock at line 321 of Caller.cpp ",
             reinterpret_cast<uintptr_t>(mutex), c.key);
    try {
        if (c.unlock)
            mutex->Unlock("Caller.cpp", 321);
        else
            mutex->Lock("Caller.cpp", 321);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(expected, error.what());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KelMutexUnusableTest,
                         testing::Values(UnusableCase{"LockKeyZero", true, 0, false},
                                         UnusableCase{"UnlockKeyZero", true, 0, true},
                                         UnusableCase{"LockOtherKey", true, 0x12345678, false},
                                         UnusableCase{"LockBeforeConstruction", false, 0, false},
                                         UnusableCase{"UnlockBeforeConstruction", false, 0, true}),
                         [](const testing::TestParamInfo<UnusableCase>& p_stInfo) {
                             return p_stInfo.param.name;
                         });

TEST(KelMutexTest, CheckerSeesLockAndUnlockWithTheirPositions)
{
    KelMutex m;
    RecordingChecker checker(&m);
    CheckerScope scope(&checker);
    EXPECT_EQ(0, m.Lock("A.cpp", 10));
    EXPECT_EQ(0, m.Unlock("B.cpp", 20));

    const std::vector<Event> events = checker.events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ('L', events[0].kind);
    EXPECT_EQ("A.cpp", events[0].file);
    EXPECT_EQ(10, events[0].line);
    EXPECT_EQ(m.getMutexID(), events[0].id);
    EXPECT_EQ('U', events[1].kind);
    EXPECT_EQ("B.cpp", events[1].file);
    EXPECT_EQ(20, events[1].line);
    EXPECT_EQ(m.getMutexID(), events[1].id);
}

TEST(KelMutexTest, LockerUnlocksAtLine71OfTheHeader)
{
    KelMutex m;
    RecordingChecker checker(&m);
    {
        CheckerScope scope(&checker);
        KelMutexLocker lock(m, "Caller.cpp", 55);
    }
    const std::vector<Event> events = checker.events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("Caller.cpp", events[0].file);
    EXPECT_EQ(55, events[0].line);
    EXPECT_TRUE(endsWith(events[1].file, "KelMutex.h")) << events[1].file;
    EXPECT_EQ(71, events[1].line);

    // The position is a real one: line 71 of the header holds the call.
    std::ifstream header(vt::sourcePath("technic/KelMutex.h"));
    std::string line;
    for (int n = 1; n <= 71 && std::getline(header, line); ++n) {
    }
    EXPECT_NE(std::string::npos, line.find("Unlock(__FILE__, __LINE__)")) << line;
}

// Counts the locks and unlocks of any mutex that come from a locker at
// Caller.cpp.
class LockerChecker : public IKelMutexChecker {
public:
    void onLock(KelMutex*, const char* file, int, int) override
    {
        count(file && std::string(file) == "Caller.cpp");
    }
    void onUnlock(KelMutex*, const char* file, int line, int) override
    {
        count(file && endsWith(file, "KelMutex.h") && line == kKelMutexLockerUnlockLine);
    }
    int calls() const { return m_nCalls.load(); }

private:
    void count(bool p_bFromTheLocker) { m_nCalls += p_bFromTheLocker ? 1 : 0; }
    std::atomic<int> m_nCalls{0};
};

// A locker on a null mutex locks and unlocks nothing, and throws nothing.
TEST(KelMutexTest, LockerWithNullMutexDoesNothing)
{
    LockerChecker checker;
    CheckerScope scope(&checker);
    EXPECT_NO_THROW({ KelMutexLocker lock(static_cast<KelMutex*>(nullptr), "Caller.cpp", 1); });
    EXPECT_EQ(0, checker.calls());

    // The checker does see a locker on a real mutex.
    KelMutex m;
    {
        KelMutexLocker lock(m, "Caller.cpp", 2);
    }
    EXPECT_EQ(2, checker.calls());
}

// A locker whose mutex goes bad while it is held: the unlock throws, as
// Unlock does, but never while the stack is unwinding (a second exception
// would end the process): the exception in flight arrives unchanged and
// the failed unlock is reported on standard error. That holds for a locker
// in a destructor that an exception runs, too.
enum class LockerScope { EndsNormally, LeftByAnException, InADestructorDuringUnwinding };

struct UnwindCase {
    const char* name;
    LockerScope scope;
    const char* caughtStart;
    const char* reported;
};

// Holds the locker in its destructor, where the mutex goes bad.
struct LockingInDestructor {
    KelMutex* pMutex;
    KeyedMutex* pKeyed;
    ~LockingInDestructor()
    {
        KelMutexLocker lock(*pMutex, "Caller.cpp", 8);
        pKeyed->m_nKey = 0;
    }
};

class KelMutexLockerUnwindTest : public testing::TestWithParam<UnwindCase> {};

TEST_P(KelMutexLockerUnwindTest, DestructorNeverThrowsDuringUnwinding)
{
    const UnwindCase& c = GetParam();
    KeyedMutex keyed;
    keyed.init();
    alignas(KelMutex) unsigned char storage[sizeof(KelMutex)];
    const KelMutexImage image = {&keyed, 0};
    memcpy(storage, &image, sizeof(image));
    KelMutex* mutex = reinterpret_cast<KelMutex*>(storage);

    std::string caught;
    testing::internal::CaptureStderr();
    try {
        if (c.scope == LockerScope::InADestructorDuringUnwinding) {
            LockingInDestructor holder{mutex, &keyed};
            throw std::logic_error("thrown in the scope");
        }
        KelMutexLocker lock(*mutex, "Caller.cpp", 7);
        keyed.m_nKey = 0;
        if (c.scope == LockerScope::LeftByAnException)
            throw std::logic_error("thrown in the scope");
    } catch (const std::exception& error) {
        caught = error.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    keyed.m_nKey = KeyedMutex::kValidKey;  // give the lock back by hand
    EXPECT_EQ(0, keyed.unlock());
    keyed.destroy();

    EXPECT_EQ(0u, caught.rfind(c.caughtStart, 0)) << caught;
    if (c.reported[0])
        EXPECT_NE(std::string::npos, err.find(c.reported)) << err;
    else
        EXPECT_EQ("", err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KelMutexLockerUnwindTest,
    testing::Values(UnwindCase{"ScopeEndsNormally", LockerScope::EndsNormally, "Mutex(0x", ""},
                    UnwindCase{"ExceptionLeavesTheScope", LockerScope::LeftByAnException,
                               "thrown in the scope", "not initialized(Key=0)"},
                    UnwindCase{"InADestructorDuringUnwinding", LockerScope::InADestructorDuringUnwinding,
                               "thrown in the scope", "not initialized(Key=0)"}),
    [](const testing::TestParamInfo<UnwindCase>& p_stInfo) { return p_stInfo.param.name; });

TEST(KelMutexTest, DefaultCheckerIsTheNullChecker)
{
    g_pMutexChecker = nullptr;
    EXPECT_EQ(static_cast<IKelMutexChecker*>(NullKelMutexChecker::getInstance()), currentMutexChecker());
    KelMutex m;
    EXPECT_EQ(0, m.Lock("A.cpp", 1));
    EXPECT_EQ(0, m.Unlock("A.cpp", 2));
}

// The checker is taken after the lock: a thread that waited for the mutex
// while its holder attached a checker reports its lock and its unlock to
// that checker; the holder's unlock, whose lock the checker never saw, is
// not reported. Once detached, the checker hears nothing more.
TEST(KelMutexTest, CheckerAttachedWhileAThreadWaitsSeesItsLock)
{
    KelMutex m;
    RecordingChecker checker(&m);
    m.Lock("Holder.cpp", 1);
    std::thread waiter([&m] {
        m.Lock("Waiter.cpp", 2);
        m.Unlock("Waiter.cpp", 3);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the waiter is blocked by now
    g_pMutexChecker = &checker;
    m.Unlock("Holder.cpp", 4);
    waiter.join();
    g_pMutexChecker = nullptr;
    m.Lock("Detached.cpp", 5);
    m.Unlock("Detached.cpp", 6);

    const std::vector<Event> events = checker.events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("Waiter.cpp", events[0].file);
    EXPECT_EQ('L', events[0].kind);
    EXPECT_EQ("Waiter.cpp", events[1].file);
    EXPECT_EQ('U', events[1].kind);
}

// Records "L1", "U2", ... for the locks and unlocks of two watched mutexes.
class TallyChecker : public IKelMutexChecker {
public:
    TallyChecker(KelMutex* p_pFirst, KelMutex* p_pSecond) : m_watched{p_pFirst, p_pSecond} {}
    void onLock(KelMutex* m, const char*, int, int) override { add('L', m); }
    void onUnlock(KelMutex* m, const char*, int, int) override { add('U', m); }
    std::string heard() const { return m_heard; }

private:
    void add(char kind, KelMutex* m)
    {
        for (int i = 0; i < 2; ++i)
            if (m == m_watched[i])
                m_heard += std::string(m_heard.empty() ? "" : " ") + kind + char('1' + i);
    }

    KelMutex* m_watched[2];
    std::string m_heard;
};

// Steps: L1/U1 and L2/U2 lock and unlock the two mutexes, +A and +B attach
// a checker, - detaches. Each checker hears an unlock exactly when it heard
// the lock, whatever is attached or detached in between.
struct HoldCase {
    const char* name;
    const char* steps;
    const char* heardByA;
    const char* heardByB;
};

const HoldCase kHoldCases[] = {
    {"HeardThroughout", "+A L1 U1 L2 U2 -", "L1 U1 L2 U2", ""},
    {"AttachedDuringAHold", "L1 +A U1 L1 U1 -", "L1 U1", ""},
    {"DetachedDuringAHold", "+A L1 - U1 L1 U1", "L1 U1", ""},
    {"ReplacedDuringAHold", "+A L1 +B U1 L1 U1 -", "L1 U1", "L1 U1"},
    {"NestedHoldsAcrossAnAttach", "L1 +A L2 U1 U2 -", "L2 U2", ""},
    {"NestedHoldsAcrossADetach", "+A L1 L2 - U2 L2 U2 U1", "L1 L2 U2 U1", ""},
};

class KelMutexHoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(KelMutexHoldTest, UnlockIsToldToTheCheckerToldOfItsLock)
{
    KelMutex first;
    KelMutex second;
    KelMutex* mutexes[2] = {&first, &second};
    TallyChecker a(&first, &second);
    TallyChecker b(&first, &second);
    std::istringstream steps(GetParam().steps);
    std::string step;
    while (steps >> step) {
        if (step == "+A")
            g_pMutexChecker = &a;
        else if (step == "+B")
            g_pMutexChecker = &b;
        else if (step == "-")
            g_pMutexChecker = nullptr;
        else if (step[0] == 'L')
            mutexes[step[1] - '1']->Lock("Step.cpp", 1);
        else
            mutexes[step[1] - '1']->Unlock("Step.cpp", 2);
    }
    g_pMutexChecker = nullptr;
    EXPECT_EQ(GetParam().heardByA, a.heard());
    EXPECT_EQ(GetParam().heardByB, b.heard());
}

INSTANTIATE_TEST_SUITE_P(Cases, KelMutexHoldTest, testing::ValuesIn(kHoldCases),
                         [](const testing::TestParamInfo<HoldCase>& p_stInfo) {
                             return p_stInfo.param.name;
                         });

// With notifications inside the critical section, the events of contending
// threads alternate strictly: each lock is followed by the same thread's
// unlock. Notifying outside it would let two locks or two unlocks meet.
TEST(KelMutexTest, CheckerCallsRunUnderTheMutex)
{
    KelMutex m;
    RecordingChecker checker(&m);
    CheckerScope scope(&checker);
    int counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                KelMutexLocker lock(m, __FILE__, __LINE__);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(kThreads * kRounds, counter);
    const std::vector<Event> events = checker.events();
    ASSERT_EQ(2u * kThreads * kRounds, events.size());
    for (size_t i = 0; i + 1 < events.size(); i += 2) {
        ASSERT_EQ('L', events[i].kind) << i;
        ASSERT_EQ('U', events[i + 1].kind) << i;
        ASSERT_EQ(events[i].thread, events[i + 1].thread) << i;
    }
}

TEST(KelMutexTest, ConcurrentConstructionGivesDistinctIds)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::vector<std::vector<std::unique_ptr<KelMutex>>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(std::make_unique<KelMutex>());
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<int> ids;
    for (auto& list : made)
        for (auto& m : list)
            ids.push_back(m->getMutexID());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end()));
}

}  // namespace
