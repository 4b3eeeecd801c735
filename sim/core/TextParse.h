#pragma once
// Reading the numbers and times that people type.

#include <cstdint>
#include <string>

#include "LocalTimeRecord.h"

namespace vtsim {

// A whole decimal number (a sign allowed, 0x for hexadecimal) within
// [p_nMin, p_nMax]; nothing else may follow it.
bool parseInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax, int64_t& p_nValue);
// The same, or SimError "'<text>' is not a number (<what>)" or
// "<text> is outside a..b (<what>)"; <what> names the argument.
int32_t requireInt32(const std::string& p_strText, const std::string& p_strWhat);
int64_t requireInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax,
                       const std::string& p_strWhat);
// A decimal number, fractions allowed, within [0, p_dMax].
double requireDecimal(const std::string& p_strText, double p_dMax, const std::string& p_strWhat);

// "hh:mm" or "hh:mm:ss" into the time fields of p_stTime (date untouched).
bool parseClockTime(const std::string& p_strText, LocalTimeRecord& p_stTime);
// "YYYY-MM-DD" into the date fields; the weekday is worked out.
bool parseDate(const std::string& p_strText, LocalTimeRecord& p_stTime);
// The weekday (0 Sunday) of a valid date.
int weekdayOf(int p_nYear, int p_nMonth, int p_nDay);

// "2026-12-20 19:30:00".
std::string formatTime(const LocalTimeRecord& p_stTime);
// "19:30:00".
std::string formatClock(const LocalTimeRecord& p_stTime);
// Local time of seconds since the epoch, and back (mktime, local time).
LocalTimeRecord localRecord(long long p_nSeconds);
long long epochSeconds(const LocalTimeRecord& p_stTime);

}  // namespace vtsim
