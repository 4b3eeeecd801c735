#pragma once
// Local time as the device's framework hands it around: eight unsigned
// 16-bit fields, 16 bytes on every target.

#include <cstddef>
#include <cstdint>
#include <ctime>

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

// The record of a broken-down local time, with the milliseconds given.
inline LocalTimeRecord toLocalTimeRecord(const tm& p_stLocal, uint16_t p_nMilliseconds = 0)
{
    LocalTimeRecord stRecord{};
    stRecord.year = static_cast<uint16_t>(p_stLocal.tm_year + 1900);
    stRecord.month = static_cast<uint16_t>(p_stLocal.tm_mon + 1);
    stRecord.dayOfWeek = static_cast<uint16_t>(p_stLocal.tm_wday);
    stRecord.day = static_cast<uint16_t>(p_stLocal.tm_mday);
    stRecord.hour = static_cast<uint16_t>(p_stLocal.tm_hour);
    stRecord.minute = static_cast<uint16_t>(p_stLocal.tm_min);
    stRecord.second = static_cast<uint16_t>(p_stLocal.tm_sec);
    stRecord.milliseconds = p_nMilliseconds;
    return stRecord;
}

// The broken-down local time of a record, ready for mktime: whether summer
// time is in force is left to mktime (tm_isdst -1), the day of the year is 0.
inline tm toTm(const LocalTimeRecord& p_stRecord)
{
    tm stLocal{};
    stLocal.tm_year = p_stRecord.year - 1900;
    stLocal.tm_mon = p_stRecord.month - 1;
    stLocal.tm_mday = p_stRecord.day;
    stLocal.tm_hour = p_stRecord.hour;
    stLocal.tm_min = p_stRecord.minute;
    stLocal.tm_sec = p_stRecord.second;
    stLocal.tm_wday = p_stRecord.dayOfWeek;
    stLocal.tm_isdst = -1;
    return stLocal;
}
