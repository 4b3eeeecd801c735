#pragma once
// Decimal numbers in the library's texts, files and XML attributes.

#include "SensorTypes.h"

// strtol base 10 of p_szText as the camera reads it, on every build: its
// long has 32 bits, so a text beyond them gives INT32_MIN or INT32_MAX
// instead of a 64-bit value that a u32 would then silently wrap
// (4294967330 -> 34).
s32 decimal32(const char* p_szText);
// The same, with *p_pEnd set behind the number read (to p_szText when no
// number stands there).
s32 decimal32(const char* p_szText, const char** p_pEnd);
