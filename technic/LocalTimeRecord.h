#pragma once
// Local time as the device's framework hands it around: eight unsigned
// 16-bit fields, 16 bytes on every target.

#include <cstddef>
#include <cstdint>

struct LocalTimeRecord {
    uint16_t year;  // four digits
    uint16_t month;  // 1-12
    uint16_t dayOfWeek;  // 0-6, Sunday 0
    uint16_t day;  // 1-31
    uint16_t hour;  // 0-23
    uint16_t minute;  // 0-59
    uint16_t second;  // 0-60
    uint16_t milliseconds;  // 0-999
};

static_assert(sizeof(LocalTimeRecord) == 16, "LocalTimeRecord is 8 x 16 bits");
static_assert(offsetof(LocalTimeRecord, year) == 0, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, month) == 2, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, dayOfWeek) == 4, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, day) == 6, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, hour) == 8, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, minute) == 10, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, second) == 12, "LocalTimeRecord layout");
static_assert(offsetof(LocalTimeRecord, milliseconds) == 14, "LocalTimeRecord layout");
