/*
 * Parses decimal text in 64 bits, then clamps to 32.
 */
#include "SensorNumber.h"

#include <cstdlib>

s32 decimal32(const char* p_szText) { return decimal32(p_szText, nullptr); }

s32 decimal32(const char* p_szText, const char** p_pEnd)
{
    char* pEnd = nullptr;
    long long nValue = strtoll(p_szText, &pEnd, 10);
    if (p_pEnd != nullptr)
        *p_pEnd = pEnd;
    // strtoll saturates on overflow, so longer digit runs still clamp here.
    if (nValue > INT32_MAX)
        return INT32_MAX;
    if (nValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<s32>(nValue);
}
