/*
 * Turns typed text into numbers and times, formats times back, and makes input fit for error
 * messages. The number parsers check the spelling with decimalText before strtoll or strtod
 * converts, so forms that only the C library accepts never reach it. On bad input the parse
 * functions return false and leave their output as it was; requireInteger and requireDecimal build
 * on them and throw SimError instead, with the text cut and escaped by shown or quoted.
 */
#include "TextParse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "SimError.h"

namespace vtsim {

namespace {

// [+-]digits, and with p_bFraction also [+-]digits.digits: decimal as
// people write it, never 0x10, 1e3, inf or a blank before it.
bool decimalText(const std::string& p_strText, bool p_bFraction)
{
    // A sign alone, like an empty text, leaves no digits to count and so fails at the end.
    size_t i = (!p_strText.empty() && (p_strText[0] == '-' || p_strText[0] == '+')) ? 1 : 0;
    size_t nDigits = 0;
    bool bPoint = false;
    for (; i < p_strText.size(); ++i) {
        char c = p_strText[i];
        if (c >= '0' && c <= '9') {
            ++nDigits;
        } else if (c == '.' && p_bFraction && !bPoint && nDigits > 0) {
            bPoint = true;
            // Counting starts again after the point, so digits are needed on both sides: "1.5"
            // passes, ".5" is refused at the point, and "5." ends with a count of 0.
            nDigits = 0;
        } else {
            return false;
        }
    }
    return nDigits > 0;
}

}  // namespace

bool isDecimalInteger(const std::string& p_strText) { return decimalText(p_strText, false); }

bool looksNumeric(const std::string& p_strText)
{
    size_t i = (!p_strText.empty() && (p_strText[0] == '-' || p_strText[0] == '+')) ? 1 : 0;
    // One digit after the sign is enough. The cast is needed because isdigit is undefined for a
    // negative char, which a UTF-8 byte may be.
    return i < p_strText.size() && isdigit(static_cast<unsigned char>(p_strText[i]));
}

bool parseInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax, int64_t& p_nValue)
{
    if (!decimalText(p_strText, false))
        return false;
    // Base 10 always: a leading 0 is not octal.
    errno = 0;
    long long nValue = strtoll(p_strText.c_str(), nullptr, 10);
    // On overflow strtoll returns the nearest 64-bit limit, which a wide range would let through,
    // so errno is tested too.
    if (errno != 0 || nValue < p_nMin || nValue > p_nMax)
        return false;
    p_nValue = nValue;
    return true;
}

int64_t requireInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax,
                       const std::string& p_strWhat)
{
    int64_t nValue = 0;
    // The full 64-bit range comes first, to tell a number out of range from text that is none.
    // With 0..255, "300" parses but is too large, and a number of thirty digits does not parse yet
    // is decimal in form; both get the range message. The second check is left with text such as
    // "12a".
    bool bWhole = parseInteger(p_strText, INT64_MIN, INT64_MAX, nValue);
    if ((bWhole && (nValue < p_nMin || nValue > p_nMax)) || (!bWhole && decimalText(p_strText, false)))
        throw SimError(shown(p_strText) + " is outside " + std::to_string(p_nMin) + ".." +
                       std::to_string(p_nMax) + " (" + p_strWhat + ")");
    if (!parseInteger(p_strText, p_nMin, p_nMax, nValue))
        throw SimError(quoted(p_strText) + " is not a decimal number (" + p_strWhat + ")");
    return nValue;
}

int32_t requireInt32(const std::string& p_strText, const std::string& p_strWhat)
{
    return static_cast<int32_t>(requireInteger(p_strText, INT32_MIN, INT32_MAX, p_strWhat));
}

bool parseDecimal(const std::string& p_strText, double& p_dValue)
{
    if (!decimalText(p_strText, true))
        return false;
    errno = 0;
    double dValue = strtod(p_strText.c_str(), nullptr);
    // A number of 400 digits overflows to infinity and is refused here.
    if (errno != 0 || !std::isfinite(dValue))
        return false;
    p_dValue = dValue;
    return true;
}

double requireDecimal(const std::string& p_strText, double p_dMax, const std::string& p_strWhat)
{
    double dValue = 0;
    if (!parseDecimal(p_strText, dValue))
        throw SimError(quoted(p_strText) + " is not a decimal number (" + p_strWhat + ")");
    // A negative number is well written, so "-0.5" gets the range message, not the one about
    // spelling.
    if (dValue < 0 || dValue > p_dMax) {
        char szMax[32];
        snprintf(szMax, sizeof(szMax), "%g", p_dMax);
        throw SimError(shown(p_strText) + " is outside 0.." + szMax + " (" + p_strWhat + ")");
    }
    return dValue;
}

std::string escapeControls(const std::string& p_strText)
{
    std::string strShown;
    for (char cByte : p_strText) {
        // As a signed char a UTF-8 byte from 0x80 up would count as below 0x20 and be escaped.
        unsigned char c = static_cast<unsigned char>(cByte);
        if (c == 0) {
            strShown += "\\0";
        } else if (c < 0x20 || c == 0x7F) {
            char szEscape[8];
            snprintf(szEscape, sizeof(szEscape), "\\x%02x", c);
            strShown += szEscape;
        } else {
            strShown += cByte;
        }
    }
    return strShown;
}

namespace {

// The bytes of the UTF-8 character at p_nAt: 1 for a byte that starts
// none, or whose sequence is cut short or broken by another byte.
size_t characterBytes(const std::string& p_strText, size_t p_nAt)
{
    unsigned char c = static_cast<unsigned char>(p_strText[p_nAt]);
    // The lead byte announces the length and the loop verifies it: e2 82 ac gives 3, but e2 82 at
    // the end of the text gives 1, and the 82 is then taken as a character of its own.
    size_t nBytes = c >= 0xf0 && c < 0xf8 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc0 && c < 0xe0 ? 2 : 1;
    for (size_t i = 1; i < nBytes; ++i)
        if (p_nAt + i >= p_strText.size() ||
            (static_cast<unsigned char>(p_strText[p_nAt + i]) & 0xc0) != 0x80)
            return 1;
    return nBytes;
}

}  // namespace

std::string shown(const std::string& p_strInput)
{
    std::string strShown;
    size_t nCharacters = 0;
    for (size_t i = 0; i < p_strInput.size(); ++nCharacters) {
        // Reached only while input remains, so exactly 80 characters come out without dots and an
        // 81st turns into "...". Characters are counted, not bytes, so none is cut in the middle.
        if (nCharacters == kShownInput)
            return strShown + "...";
        size_t nBytes = characterBytes(p_strInput, i);
        // A control byte is one character, shown escaped.
        strShown += nBytes == 1 ? escapeControls(p_strInput.substr(i, 1)) : p_strInput.substr(i, nBytes);
        i += nBytes;
    }
    return strShown;
}

std::string quoted(const std::string& p_strInput) { return "'" + shown(p_strInput) + "'"; }

bool parseClockTime(const std::string& p_strText, LocalTimeRecord& p_stTime)
{
    int nHour = 0, nMinute = 0, nSecond = 0;
    char cEnd = 0;
    // The last field catches anything after the seconds: "19:30:00x" fills four fields and is
    // refused below.
    int nFields = sscanf(p_strText.c_str(), "%2d:%2d:%2d%c", &nHour, &nMinute, &nSecond, &cEnd);
    // Two fields in more than five characters mean that something follows the minutes, as in
    // "19:30:".
    if (nFields == 2 && p_strText.size() > 5)
        return false;
    if (nFields != 2 && nFields != 3)
        return false;
    if (nHour < 0 || nHour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
        return false;
    p_stTime.hour = static_cast<uint16_t>(nHour);
    p_stTime.minute = static_cast<uint16_t>(nMinute);
    p_stTime.second = static_cast<uint16_t>(nFields == 3 ? nSecond : 0);
    p_stTime.milliseconds = 0;
    return true;
}

int weekdayOf(int p_nYear, int p_nMonth, int p_nDay)
{
    tm stDate{};
    stDate.tm_year = p_nYear - 1900;
    stDate.tm_mon = p_nMonth - 1;
    stDate.tm_mday = p_nDay;
    // Noon in UTC, through timegm and gmtime_r, keeps the machine's time zone from shifting the
    // day. gmtime_r fills in tm_wday: 0 for 2026-12-20, a Sunday.
    stDate.tm_hour = 12;
    time_t nSeconds = timegm(&stDate);
    gmtime_r(&nSeconds, &stDate);
    return stDate.tm_wday;
}

bool parseCalendarDate(const std::string& p_strText, LocalTimeRecord& p_stTime)
{
    int nYear = 0, nMonth = 0, nDay = 0;
    char cEnd = 0;
    // The shape is checked before sscanf, whose %d would also take blanks, a plus sign or fewer
    // digits.
    if (p_strText.size() != 10 || p_strText[4] != '-' || p_strText[7] != '-' ||
        p_strText.find_first_not_of("0123456789-") != std::string::npos ||
        sscanf(p_strText.c_str(), "%4d-%2d-%2d%c", &nYear, &nMonth, &nDay, &cEnd) != 3)
        return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    // The month must be checked before it indexes kDays. February has 29 there, so the last test
    // refuses that day in common years: 2000-02-29 passes, 1900-02-29 does not.
    if (nYear < 1 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > kDays[nMonth - 1] ||
        (nMonth == 2 && nDay == 29 && !bLeap))
        return false;
    p_stTime.year = static_cast<uint16_t>(nYear);
    p_stTime.month = static_cast<uint16_t>(nMonth);
    p_stTime.day = static_cast<uint16_t>(nDay);
    p_stTime.dayOfWeek = static_cast<uint16_t>(weekdayOf(nYear, nMonth, nDay));
    return true;
}

bool parseDate(const std::string& p_strText, LocalTimeRecord& p_stTime)
{
    // A copy, because parseCalendarDate accepts and writes a date such as 1969-12-31 before its
    // year is refused here.
    LocalTimeRecord stDate = p_stTime;
    if (!parseCalendarDate(p_strText, stDate) || stDate.year < kFirstYear || stDate.year > kLastYear)
        return false;
    p_stTime = stDate;
    return true;
}

std::string formatTime(const LocalTimeRecord& p_stTime)
{
    char szText[48];
    snprintf(szText, sizeof(szText), "%04u-%02u-%02u %02u:%02u:%02u", p_stTime.year, p_stTime.month,
             p_stTime.day, p_stTime.hour, p_stTime.minute, p_stTime.second);
    return szText;
}

std::string formatClock(const LocalTimeRecord& p_stTime)
{
    char szText[24];
    snprintf(szText, sizeof(szText), "%02u:%02u:%02u", p_stTime.hour, p_stTime.minute, p_stTime.second);
    return szText;
}

LocalTimeRecord localRecord(long long p_nSeconds)
{
    time_t nSeconds = static_cast<time_t>(p_nSeconds);
    tm stLocal{};
    localtime_r(&nSeconds, &stLocal);
    return toLocalTimeRecord(stLocal);
}

long long epochSeconds(const LocalTimeRecord& p_stTime)
{
    // mktime normalises the tm it is given, so it works on a local one.
    tm stLocal = toTm(p_stTime);
    return static_cast<long long>(mktime(&stLocal));
}

}  // namespace vtsim
