#pragma once
// Small readers shared by the stand-in's file parsers.

#include <cerrno>
#include <climits>
#include <cstdlib>

// The whole text as a base-10 number (strtol's rules) within int; false for
// an empty text, trailing characters or a value out of range.
inline bool parseWholeInt(const char* p_szText, int* p_pValue)
{
    if (!p_szText || *p_szText == '\0') {
        return false;
    }
    char* pEnd = nullptr;
    errno = 0;
    long nValue = std::strtol(p_szText, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || nValue < INT_MIN || nValue > INT_MAX) {
        return false;
    }
    *p_pValue = static_cast<int>(nValue);
    return true;
}
