#pragma once
// The mutex of application code. Every Lock and Unlock names the caller's
// source file and line; use of a mutex that is not initialised throws
// std::runtime_error naming that position. Each live KelMutex holds a small
// id, and every lock and unlock is reported to the mutex checker
// (IKelMutexChecker.h).
//
// Not recursive: a thread that locks a KelMutex it already holds blocks
// for good. Lock and unlock on the same thread.

#include <cstdint>
#include <exception>

#include "KeyedMutex.h"

class VT_EXPORT KelMutex {
public:
    KelMutex();
    ~KelMutex();
    KelMutex(const KelMutex&) = delete;
    KelMutex& operator=(const KelMutex&) = delete;

    int Lock(char* file, int line);
    int Unlock(char* file, int line);
    int Lock(const char* file, int line) { return Lock(const_cast<char*>(file), line); }
    int Unlock(const char* file, int line) { return Unlock(const_cast<char*>(file), line); }

    int getMutexID() const { return m_nMutexID; }

private:
    [[noreturn]] VT_LOCAL void throwNotInitialized(const char* file, int line) const;

    KeyedMutex* m_pMutex;  // owned
    int32_t m_nMutexID;
};

// Position that KelMutexLocker reports for its unlock: this header, line 71.
constexpr int kKelMutexLockerUnlockLine = 71;

// Scoped lock. Locks with the caller's position; the unlock reports this
// header's own position, which lock checkers match on.
//
//     KelMutexLocker lock(m_mutex, __FILE__, __LINE__);
//
// The mutex must outlive the locker. A null mutex pointer locks nothing.
// The destructor throws what Unlock throws, but never while the stack is
// unwinding (a locker destroyed by an exception, or inside a destructor).
class KelMutexLocker {
public:
    KelMutexLocker(KelMutex& p_mutex, const char* file, int line) : KelMutexLocker(&p_mutex, file, line) {}
    KelMutexLocker(KelMutex* p_pMutex, const char* file, int line);
    KelMutexLocker(const KelMutexLocker&) = delete;
    KelMutexLocker& operator=(const KelMutexLocker&) = delete;
    ~KelMutexLocker() noexcept(false);

private:
    void unlock();
    // Called in the handler of the failed unlock: prints what it threw.
    VT_EXPORT static void reportFailedUnlock() noexcept;

    KelMutex* m_pMutex;
};

// The Unlock call must stay on line kKelMutexLockerUnlockLine, where lock checkers
// expect it; the static_assert beside it stops the build when an edit above moves it.
// clang-format off
inline void KelMutexLocker::unlock()
{
    if (!m_pMutex)
        return;
    m_pMutex->Unlock(__FILE__, __LINE__); static_assert(__LINE__ == kKelMutexLockerUnlockLine, "move the Unlock call back to its line");
}
// clang-format on

inline KelMutexLocker::KelMutexLocker(KelMutex* p_pMutex, const char* file, int line) : m_pMutex(p_pMutex)
{
    if (m_pMutex)
        m_pMutex->Lock(file, line);
}

// During unwinding a second exception would end the process: then the one
// in flight goes on and the unlock's failure is printed.
inline KelMutexLocker::~KelMutexLocker() noexcept(false)
{
    try {
        unlock();
    } catch (...) {
        if (std::uncaught_exceptions() == 0)
            throw;
        reportFailedUnlock();
    }
}
