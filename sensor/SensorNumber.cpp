#include "SensorNumber.h"

#include <cstdlib>

s32 decimal32(const char* p_szText)
{
    long long nValue = strtoll(p_szText, nullptr, 10);
    if (nValue > INT32_MAX)
        return INT32_MAX;
    if (nValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<s32>(nValue);
}
