#pragma once
// Basic types shared by the whole sensor library: the fixed-width integers
// its interfaces are written in, the result code and the parameter record.

#include <cstddef>
#include <cstdint>

typedef uint32_t u32;
typedef int32_t s32;
typedef int64_t INT64;

#define SNS_SUCCESS 0

// One parameter setting. Arrays of these are the scheme store, the
// parameter files (8 bytes per record, little-endian) and the text
// interface, so the layout is fixed.
struct KeyVal {
    u32 key;
    u32 value;
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is stored as 8 bytes");
static_assert(offsetof(KeyVal, key) == 0 && offsetof(KeyVal, value) == 4, "KeyVal is key, then value");
