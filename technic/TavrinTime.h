#pragma once
// A span of time and the runtime's timed wait (provided by the device's
// runtime library, not by libtechnic).

#include "VtExport.h"

class VT_EXPORT TavrinTime {
public:
    TavrinTime(long p_nSeconds, long p_nMicroseconds);

    long getSeconds() const;
    long getMicroseconds() const;

    // Blocks the calling thread for about the span.
    static void wait(const TavrinTime& p_objSpan);

private:
    long m_nSeconds;
    long m_nMicroseconds;
};
