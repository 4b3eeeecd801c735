#include "TextParse.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "SimError.h"

namespace vtsim {

bool parseInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax, int64_t& p_nValue)
{
    if (p_strText.empty())
        return false;
    size_t nDigits = (p_strText[0] == '-' || p_strText[0] == '+') ? 1 : 0;
    // Decimal, as people write it (a leading 0 is not octal), or 0x hex.
    bool bHex = p_strText.compare(nDigits, 2, "0x") == 0 || p_strText.compare(nDigits, 2, "0X") == 0;
    const char* pszBegin = p_strText.c_str();
    char* pszEnd = nullptr;
    errno = 0;
    long long nValue = strtoll(pszBegin, &pszEnd, bHex ? 16 : 10);
    if (errno != 0 || pszEnd == pszBegin || *pszEnd != '\0' ||
        isspace(static_cast<unsigned char>(p_strText[0])))
        return false;
    if (nValue < p_nMin || nValue > p_nMax)
        return false;
    p_nValue = nValue;
    return true;
}

int64_t requireInteger(const std::string& p_strText, int64_t p_nMin, int64_t p_nMax,
                       const std::string& p_strWhat)
{
    int64_t nValue = 0;
    if (parseInteger(p_strText, INT64_MIN, INT64_MAX, nValue) && (nValue < p_nMin || nValue > p_nMax))
        throw SimError(p_strText + " is outside " + std::to_string(p_nMin) + ".." + std::to_string(p_nMax) +
                       " (" + p_strWhat + ")");
    if (!parseInteger(p_strText, p_nMin, p_nMax, nValue))
        throw SimError("'" + p_strText + "' is not a number (" + p_strWhat + ")");
    return nValue;
}

int32_t requireInt32(const std::string& p_strText, const std::string& p_strWhat)
{
    return static_cast<int32_t>(requireInteger(p_strText, INT32_MIN, INT32_MAX, p_strWhat));
}

double requireDecimal(const std::string& p_strText, double p_dMax, const std::string& p_strWhat)
{
    char* pszEnd = nullptr;
    errno = 0;
    double dValue = strtod(p_strText.c_str(), &pszEnd);
    if (p_strText.empty() || errno != 0 || *pszEnd != '\0' || !std::isfinite(dValue))
        throw SimError("'" + p_strText + "' is not a number (" + p_strWhat + ")");
    if (dValue < 0 || dValue > p_dMax) {
        char szMax[32];
        snprintf(szMax, sizeof(szMax), "%g", p_dMax);
        throw SimError(p_strText + " is outside 0.." + szMax + " (" + p_strWhat + ")");
    }
    return dValue;
}

bool parseClockTime(const std::string& p_strText, LocalTimeRecord& p_stTime)
{
    int nHour = 0, nMinute = 0, nSecond = 0;
    char cEnd = 0;
    int nFields = sscanf(p_strText.c_str(), "%2d:%2d:%2d%c", &nHour, &nMinute, &nSecond, &cEnd);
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
    stDate.tm_hour = 12;
    time_t nSeconds = timegm(&stDate);
    gmtime_r(&nSeconds, &stDate);
    return stDate.tm_wday;
}

bool parseDate(const std::string& p_strText, LocalTimeRecord& p_stTime)
{
    int nYear = 0, nMonth = 0, nDay = 0;
    char cEnd = 0;
    if (sscanf(p_strText.c_str(), "%4d-%2d-%2d%c", &nYear, &nMonth, &nDay, &cEnd) != 3)
        return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool bLeap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    if (nYear < 1970 || nYear > 2099 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > kDays[nMonth - 1] ||
        (nMonth == 2 && nDay == 29 && !bLeap))
        return false;
    p_stTime.year = static_cast<uint16_t>(nYear);
    p_stTime.month = static_cast<uint16_t>(nMonth);
    p_stTime.day = static_cast<uint16_t>(nDay);
    p_stTime.dayOfWeek = static_cast<uint16_t>(weekdayOf(nYear, nMonth, nDay));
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
    tm stLocal = toTm(p_stTime);
    return static_cast<long long>(mktime(&stLocal));
}

}  // namespace vtsim
