#include "KelMutex.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "IKelMutexChecker.h"
#include "KelMutexIDAlloc.h"
#include "MemHistory.h"

// Lock and Unlock call the C library through its GOT entry instead of a PLT
// stub: on x86 the stub's extra jump is a good share of what a pair costs
// beyond the bare mutex. Targets without the option (ARM) ignore it; clang,
// which the fuzzing build uses, does not know the attribute.
#if !defined(__clang__)
extern "C" int pthread_mutex_lock(pthread_mutex_t*) noexcept __attribute__((noplt));
extern "C" int pthread_mutex_unlock(pthread_mutex_t*) noexcept __attribute__((noplt));
#endif

// The tracked allocations of this file carry the lines the device's
// allocation history has always shown for them.
namespace {
constexpr int kIDAllocLine = 41;
constexpr int kBitmapLine = 68;
constexpr int kKeyedMutexLine = 133;
constexpr uint32_t kGrowWords = 10;

// Every lock is told to a checker: the attached one, or the default
// checker, which comes into being on the first lock and does nothing. When
// the default exists and none is attached there is nobody to tell: the
// locked path then reads one flag and does nothing else, and the telling
// (and the making of the default) stays out of line.
//
// An unlock is told to the checker that was told of its lock, and to no
// other: a checker attached while a mutex is held never hears an unlock
// whose lock it did not see, and one detached meanwhile still hears the
// unlocks of the locks it saw. Each lock told to an attached checker is
// written down with it until its unlock; while nothing is written down an
// unlock reads one counter and tells nobody.
//
// An attach and the making of the default update the flag under
// g_tellMutex. A thread that takes a mutex after its holder attached a
// checker sees the flag cleared: the update came before the holder's unlock.
// g_tellMutex is the innermost lock (the first lock takes it under its
// KelMutex); it also guards the written-down holds.
KeyedMutex g_tellMutex = KEYED_MUTEX_INITIALIZER;
std::atomic<bool> g_bDefaultCheckerMade{false};
std::atomic<bool> g_bNobodyToTell{false};

struct ToldHold {
    const KelMutex* pMutex;
    IKelMutexChecker* pChecker;
};

// A held mutex has one entry at most: only its holder adds and removes it.
// The count is written under g_tellMutex and read without it: a thread
// whose own lock was written down sees its own increment.
std::vector<ToldHold>& toldHolds()
{
    static std::vector<ToldHold>* s_pHolds = new std::vector<ToldHold>;  // unlocks run until the very end
    return *s_pHolds;
}
std::atomic<int> g_nToldHolds{0};

void updateNobodyToTell()
{
    g_bNobodyToTell.store(g_bDefaultCheckerMade.load(std::memory_order_relaxed) &&
                              g_pMutexChecker.load(std::memory_order_relaxed) == nullptr,
                          std::memory_order_relaxed);
}

inline bool nobodyToTell() { return g_bNobodyToTell.load(std::memory_order_relaxed); }

void makeDefaultChecker()
{
    NullKelMutexChecker::getInstance();
    if (g_bDefaultCheckerMade.load(std::memory_order_relaxed))
        return;
    g_tellMutex.lock();
    g_bDefaultCheckerMade.store(true, std::memory_order_relaxed);
    updateNobodyToTell();
    g_tellMutex.unlock();
}

// False when the hold cannot be written down; its lock is then told to
// nobody, so that its unlock is not either.
bool writeDown(const KelMutex* p_pMutex, IKelMutexChecker* p_pChecker)
{
    g_tellMutex.lock();
    bool written = true;
    try {
        toldHolds().push_back({p_pMutex, p_pChecker});
        g_nToldHolds.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        written = false;
    }
    g_tellMutex.unlock();
    return written;
}

// The checker told of this hold's lock, taken off the list; null if none.
IKelMutexChecker* takeToldChecker(const KelMutex* p_pMutex)
{
    g_tellMutex.lock();
    IKelMutexChecker* checker = nullptr;
    std::vector<ToldHold>& holds = toldHolds();
    for (size_t i = 0; i < holds.size(); ++i) {
        if (holds[i].pMutex != p_pMutex)
            continue;
        checker = holds[i].pChecker;
        holds[i] = holds.back();
        holds.pop_back();
        g_nToldHolds.fetch_sub(1, std::memory_order_relaxed);
        break;
    }
    g_tellMutex.unlock();
    return checker;
}

__attribute__((noinline)) int tellLock(KelMutex* p_pMutex, const char* file, int line, int mutexId)
{
    IKelMutexChecker* checker = g_pMutexChecker.load(std::memory_order_acquire);
    if (!checker) {
        makeDefaultChecker();
        return 0;  // the default checker does nothing
    }
    if (writeDown(p_pMutex, checker))
        checker->onLock(p_pMutex, file, line, mutexId);
    return 0;
}

__attribute__((noinline)) int tellAndUnlock(KelMutex* p_pMutex, KeyedMutex* p_pKeyed, const char* file,
                                            int line, int mutexId)
{
    if (IKelMutexChecker* checker = takeToldChecker(p_pMutex))
        checker->onUnlock(p_pMutex, file, line, mutexId);
    p_pKeyed->unlock();
    return 0;
}
}  // namespace

MutexCheckerSlot g_pMutexChecker;

MutexCheckerSlot& MutexCheckerSlot::operator=(IKelMutexChecker* p_pChecker)
{
    g_tellMutex.lock();
    m_pChecker.store(p_pChecker, std::memory_order_release);
    updateNobodyToTell();
    g_tellMutex.unlock();
    return *this;
}

template class Singlton<KelMutexIDAlloc>;

// ---- KelMutexIDAlloc ------------------------------------------------------

KelMutexIDAlloc::KelMutexIDAlloc() : m_nWordCount(0), m_pBits(nullptr) { m_mutex.init(); }

KelMutexIDAlloc::~KelMutexIDAlloc()
{
    delete[] m_pBits;
    m_mutex.destroy();
}

KelMutexIDAlloc* KelMutexIDAlloc::create()
{
    void* block = trackedNew(static_cast<int>(sizeof(KelMutexIDAlloc)), __FILE__, kIDAllocLine);
    return new (block) KelMutexIDAlloc;
}

// The lowest free id. When every bit is taken the bitmap grows by ten
// words (320 ids) and the first id of the new words is handed out.
int KelMutexIDAlloc::allocID()
{
    m_mutex.lock();
    for (uint32_t w = 0; w < m_nWordCount; ++w) {
        if (m_pBits[w] == 0xFFFFFFFFu)
            continue;
        int n = 0;
        while (m_pBits[w] & (1u << n))
            ++n;
        m_pBits[w] |= 1u << n;
        m_mutex.unlock();
        return static_cast<int>(w * 32 + n);
    }
    const uint32_t oldCount = m_nWordCount;
    const uint32_t newCount = oldCount + kGrowWords;
    uint32_t* bits;
    try {
        bits = static_cast<uint32_t*>(
            trackedNewArray(static_cast<int>(newCount * sizeof(uint32_t)), __FILE__, kBitmapLine));
    } catch (...) {
        m_mutex.unlock();
        throw;
    }
    memset(bits, 0, newCount * sizeof(uint32_t));
    if (oldCount > 0)
        memcpy(bits, m_pBits, oldCount * sizeof(uint32_t));
    delete[] m_pBits;
    m_pBits = bits;
    m_nWordCount = newCount;
    m_pBits[oldCount] |= 1u;
    m_mutex.unlock();
    return static_cast<int>(oldCount * 32);
}

// Ids outside the bitmap are ignored: a mutex destroyed during exit may
// return its id to an allocator that was created anew and has no bitmap.
void KelMutexIDAlloc::freeID(int id)
{
    m_mutex.lock();
    if (id >= 0 && static_cast<uint32_t>(id) / 32 < m_nWordCount)
        m_pBits[id / 32] &= ~(1u << (id % 32));
    m_mutex.unlock();
}

uint32_t KelMutexIDAlloc::wordCount()
{
    m_mutex.lock();
    const uint32_t count = m_nWordCount;
    m_mutex.unlock();
    return count;
}

// ---- KelMutex -------------------------------------------------------------

KelMutex::KelMutex() : m_pMutex(nullptr), m_nMutexID(0)
{
    void* block = trackedNew(static_cast<int>(sizeof(KeyedMutex)), __FILE__, kKeyedMutexLine);
    m_pMutex = static_cast<KeyedMutex*>(block);
    m_pMutex->init();
    m_pMutex->initOnce();
    try {
        m_nMutexID = KelMutexIDAlloc::getInstance()->allocID();
    } catch (...) {
        m_pMutex->destroy();
        ::operator delete(block);
        throw;
    }
}

KelMutex::~KelMutex()
{
    KelMutexIDAlloc::getInstance()->freeID(m_nMutexID);
    if (!m_pMutex)
        return;
    m_pMutex->destroy();
    ::operator delete(m_pMutex);
    m_pMutex = nullptr;
}

// The checker is told after the lock is taken, so it runs under the mutex.
int KelMutex::Lock(char* file, int line)
{
    KeyedMutex* mutex = m_pMutex;
    if (!mutex || !mutex->isValid())
        throwNotInitialized(file, line);
    pthread_mutex_lock(&mutex->mutex);
    if (nobodyToTell())
        return 0;
    return tellLock(this, file, line, m_nMutexID);
}

// The checker is told before the unlock, so it still runs under the mutex.
// With no lock written down anywhere, this one's was not either: the unlock
// is the last step and its 0 is the result (a mutex of default type reports
// no error on unlock).
int KelMutex::Unlock(char* file, int line)
{
    KeyedMutex* mutex = m_pMutex;
    if (!mutex || !mutex->isValid())
        throwNotInitialized(file, line);
    if (g_nToldHolds.load(std::memory_order_relaxed) == 0)
        return pthread_mutex_unlock(&mutex->mutex);
    return tellAndUnlock(this, mutex, file, line, m_nMutexID);
}

void KelMutexLocker::reportFailedUnlock() noexcept
{
    try {
        throw;
    } catch (const std::exception& error) {
        fprintf(stderr, "KelMutexLocker: %s(dropped during stack unwinding)\n", error.what());
    } catch (...) {
        fprintf(stderr, "KelMutexLocker: unlock failed (dropped during stack unwinding)\n");
    }
}

// A mutex used before its constructor ran has no KeyedMutex; it is reported
// with key 0 instead of being dereferenced. The message reads "lock at line"
// for unlocks too. The address is printed in full on 32- and 64-bit targets.
void KelMutex::throwNotInitialized(const char* file, int line) const
{
    char text[256] = {};
    const unsigned int key = m_pMutex ? m_pMutex->getKey() : 0;
    snprintf(text, sizeof(text) - 1, "Mutex(0x%" PRIxPTR ") not initialized(Key=%x),lock at line %d of %s ",
             reinterpret_cast<uintptr_t>(this), key, line, file ? file : "(null)");
    throw std::runtime_error(text);
}
