// The C library calls the simulated bus takes over. Everything that is not
// "/dev/i2c-2" or one of its descriptors goes on to the next definition
// (the C library, or a sanitizer's interceptor in front of it).
//
// No system header that declares these functions is included: on 32-bit
// targets built with 64-bit time, <sys/ioctl.h> and <time.h> rename ioctl,
// clock_settime and settimeofday to their time64 variants, and both the
// old and the new names must be defined here.

#include <dlfcn.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>

#include "SimHooks.h"

namespace {

template <class Fn> Fn next(const char* p_pName) { return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, p_pName)); }

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using Open2Fn = int (*)(const char*, int);
using CloseFn = int (*)(int);
using ReadFn = ssize_t (*)(int, void*, size_t);
using ReadChkFn = ssize_t (*)(int, void*, size_t, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using IoctlFn = int (*)(int, unsigned long, ...);

// The layouts of the time arguments: "long" fields are the native ones on
// 64-bit targets and the old 32-bit ones on 32-bit targets.
struct LongTimespec {
    long tv_sec;
    long tv_nsec;
};
struct LongTimeval {
    long tv_sec;
    long tv_usec;
};
struct Timespec64 {
    int64_t tv_sec;
    int32_t tv_nsec;
    int32_t padding;
};
struct Timeval64 {
    int64_t tv_sec;
    int64_t tv_usec;
};

unsigned takeMode(int p_nFlags, va_list p_args)
{
    return i2csimOpenTakesMode(p_nFlags) ? va_arg(p_args, unsigned) : 0u;
}

int missing()
{
    errno = ENOSYS;
    return -1;
}

int openVia(bool p_b64, const char* p_pPath, int p_nFlags, unsigned p_nMode)
{
    if (i2csimIsBusPath(p_pPath))
        return i2csimOpen(p_nFlags);
    static OpenFn s_open = next<OpenFn>("open");
    static OpenFn s_open64 = next<OpenFn>("open64");
    OpenFn fn = p_b64 ? s_open64 : s_open;
    return fn ? fn(p_pPath, p_nFlags, p_nMode) : missing();
}

int openatVia(bool p_b64, int p_nDir, const char* p_pPath, int p_nFlags, unsigned p_nMode)
{
    if (i2csimIsBusPath(p_pPath))
        return i2csimOpen(p_nFlags);
    static OpenatFn s_openat = next<OpenatFn>("openat");
    static OpenatFn s_openat64 = next<OpenatFn>("openat64");
    OpenatFn fn = p_b64 ? s_openat64 : s_openat;
    return fn ? fn(p_nDir, p_pPath, p_nFlags, p_nMode) : missing();
}

int ioctlVia(IoctlFn p_next, int p_nFd, unsigned long p_nRequest, void* p_pArg)
{
    if (i2csimIsBusFd(p_nFd))
        return i2csimIoctl(p_nFd, p_nRequest, reinterpret_cast<uintptr_t>(p_pArg));
    return p_next ? p_next(p_nFd, p_nRequest, p_pArg) : missing();
}

int setTime(const char* p_pWhat, const void* p_pTime, long long p_nSec, long long p_nNsec)
{
    if (!p_pTime) {
        errno = EFAULT;
        return -1;
    }
    return i2csimSetTime(p_pWhat, p_nSec, p_nNsec);
}

const char* clockName(int p_nClock) { return p_nClock == 0 ? "clock_settime 0" : "clock_settime other"; }

}  // namespace

// The calls this library puts in front of the C library's: exported, as
// the library is built with hidden visibility.
#pragma GCC visibility push(default)
extern "C" {

int open(const char* p_pPath, int p_nFlags, ...)
{
    va_list args;
    va_start(args, p_nFlags);
    unsigned mode = takeMode(p_nFlags, args);
    va_end(args);
    return openVia(false, p_pPath, p_nFlags, mode);
}

int open64(const char* p_pPath, int p_nFlags, ...)
{
    va_list args;
    va_start(args, p_nFlags);
    unsigned mode = takeMode(p_nFlags, args);
    va_end(args);
    return openVia(true, p_pPath, p_nFlags, mode);
}

int openat(int p_nDir, const char* p_pPath, int p_nFlags, ...)
{
    va_list args;
    va_start(args, p_nFlags);
    unsigned mode = takeMode(p_nFlags, args);
    va_end(args);
    return openatVia(false, p_nDir, p_pPath, p_nFlags, mode);
}

int openat64(int p_nDir, const char* p_pPath, int p_nFlags, ...)
{
    va_list args;
    va_start(args, p_nFlags);
    unsigned mode = takeMode(p_nFlags, args);
    va_end(args);
    return openatVia(true, p_nDir, p_pPath, p_nFlags, mode);
}

int __open_2(const char* p_pPath, int p_nFlags) { return openVia(false, p_pPath, p_nFlags, 0); }

int __open64_2(const char* p_pPath, int p_nFlags) { return openVia(true, p_pPath, p_nFlags, 0); }

int close(int p_nFd)
{
    if (i2csimIsBusFd(p_nFd))
        return i2csimClose(p_nFd);
    static CloseFn s_close = next<CloseFn>("close");
    return s_close ? s_close(p_nFd) : missing();
}

ssize_t read(int p_nFd, void* p_pBuf, size_t p_nCount)
{
    if (i2csimIsBusFd(p_nFd))
        return i2csimRead(p_nFd, p_pBuf, p_nCount);
    static ReadFn s_read = next<ReadFn>("read");
    return s_read ? s_read(p_nFd, p_pBuf, p_nCount) : missing();
}

ssize_t __read_chk(int p_nFd, void* p_pBuf, size_t p_nCount, size_t p_nBufSize)
{
    if (i2csimIsBusFd(p_nFd))
        return i2csimRead(p_nFd, p_pBuf, p_nCount < p_nBufSize ? p_nCount : p_nBufSize);
    static ReadChkFn s_read = next<ReadChkFn>("__read_chk");
    return s_read ? s_read(p_nFd, p_pBuf, p_nCount, p_nBufSize) : missing();
}

ssize_t write(int p_nFd, const void* p_pBuf, size_t p_nCount)
{
    if (i2csimIsBusFd(p_nFd))
        return i2csimWrite(p_nFd, p_pBuf, p_nCount);
    static WriteFn s_write = next<WriteFn>("write");
    return s_write ? s_write(p_nFd, p_pBuf, p_nCount) : missing();
}

int ioctl(int p_nFd, unsigned long p_nRequest, ...)
{
    va_list args;
    va_start(args, p_nRequest);
    void* arg = va_arg(args, void*);
    va_end(args);
    static IoctlFn s_ioctl = next<IoctlFn>("ioctl");
    return ioctlVia(s_ioctl, p_nFd, p_nRequest, arg);
}

int clock_settime(int p_nClock, const LongTimespec* p_pTime)
{
    return setTime(clockName(p_nClock), p_pTime, p_pTime ? p_pTime->tv_sec : 0,
                   p_pTime ? p_pTime->tv_nsec : 0);
}

int settimeofday(const LongTimeval* p_pTime, const void*)
{
    return setTime("settimeofday", p_pTime, p_pTime ? p_pTime->tv_sec : 0,
                   p_pTime ? p_pTime->tv_usec * 1000LL : 0);
}

#if __SIZEOF_LONG__ == 4
int __ioctl_time64(int p_nFd, unsigned long p_nRequest, ...)
{
    va_list args;
    va_start(args, p_nRequest);
    void* arg = va_arg(args, void*);
    va_end(args);
    static IoctlFn s_ioctl = next<IoctlFn>("__ioctl_time64");
    return ioctlVia(s_ioctl, p_nFd, p_nRequest, arg);
}

int __clock_settime64(int p_nClock, const Timespec64* p_pTime)
{
    return setTime(clockName(p_nClock), p_pTime, p_pTime ? p_pTime->tv_sec : 0,
                   p_pTime ? p_pTime->tv_nsec : 0);
}

int __settimeofday64(const Timeval64* p_pTime, const void*)
{
    return setTime("settimeofday", p_pTime, p_pTime ? p_pTime->tv_sec : 0,
                   p_pTime ? p_pTime->tv_usec * 1000LL : 0);
}
#endif

}  // extern "C"
#pragma GCC visibility pop
