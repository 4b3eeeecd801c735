#pragma once
// Reading the numbers and times that people type.

#include <cstdint>
#include <string>

#include "LocalTimeRecord.h"

namespace vtsim {

// A whole decimal number (a sign allowed; no hexadecimal or other base,
// as the camera's texts are decimal) within [p_nMin, p_nMax]; nothing else
// may stand before or after it.
bool parseInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax, int64_t& p_nValue);
// Whether a text is written as a whole decimal number, whatever its size;
// and whether it starts as a number does ("0x10", "1e3", "-5").
bool isDecimalInteger(const std::string& p_strText);
bool looksNumeric(const std::string& p_strText);
// The same, or SimError "'<text>' is not a decimal number (<what>)" or
// "<text> is outside a..b (<what>)"; <what> names the argument.
int32_t requireInt32(const std::string& p_strText, const std::string& p_strWhat);
int64_t requireInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax,
                       const std::string& p_strWhat);
// A decimal number, fractions allowed ("1.5", a sign, no exponent); and
// the same within [0, p_dMax] or SimError.
bool parseDecimal(const std::string& p_strText, double& p_dValue);
double requireDecimal(const std::string& p_strText, double p_dMax, const std::string& p_strWhat);

// Input as an error shows it: at most kShownInput characters of it (then
// "..."), control bytes escaped ("\x1b", "\0"), a broken UTF-8 sequence
// byte by byte, so that a message stays one readable line whatever was
// typed or sent, and never echoes a value back whole. quoted() adds the
// quotes.
constexpr size_t kShownInput = 80;
std::string shown(const std::string& p_strInput);
// Only the escapes, of a whole text.
std::string escapeControls(const std::string& p_strText);
std::string quoted(const std::string& p_strInput);

// "hh:mm" or "hh:mm:ss" into the time fields of p_stTime (date untouched).
bool parseClockTime(const std::string& p_strText, LocalTimeRecord& p_stTime);
// "YYYY-MM-DD" of a day of the calendar into the date fields; the weekday
// is worked out. parseDate takes the years 1970..2099 (kFirstYear,
// kLastYear) only, parseCalendarDate any year 1..9999.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2099;
bool parseDate(const std::string& p_strText, LocalTimeRecord& p_stTime);
bool parseCalendarDate(const std::string& p_strText, LocalTimeRecord& p_stTime);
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
