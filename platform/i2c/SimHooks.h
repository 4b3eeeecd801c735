#pragma once
// What the interposed C library calls hand to the bus. Plain types only:
// the file that interposes them includes no header that declares them.

extern "C" {

int i2csimIsBusPath(const char* p_pPath);
int i2csimOpenTakesMode(int p_nFlags);
int i2csimOpen(int p_nFlags);
int i2csimIsBusFd(int p_nFd);
int i2csimClose(int p_nFd);
long i2csimRead(int p_nFd, void* p_pBuf, unsigned long p_nCount);
long i2csimWrite(int p_nFd, const void* p_pBuf, unsigned long p_nCount);
int i2csimIoctl(int p_nFd, unsigned long p_nRequest, unsigned long p_nArg);
// p_pWhat names the call ("clock_settime 0", "settimeofday").
int i2csimSetTime(const char* p_pWhat, long long p_nSec, long long p_nNsec);
}
