// What the simulator reads from people: times, dates and numbers, and the
// input it quotes back in a message.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SimError.h"
#include "TextParse.h"

namespace {

// ASSERT stops the test at the first wrong verdict, as the fields of a record mean nothing when
// the parser's answer was not the expected one.
TEST(TextParse, TimesAndDates)
{
    // The hour may be one digit and the seconds may be left out, which reads as 0. 24:00 and 12:60
    // fail by range, the other refused rows by their form. The zeros in a refused row are fillers
    // and are not compared.
    const struct {
        const char* pszText;
        bool bValid;
        int nHour, nMinute, nSecond;
    } kTimes[] = {{"19:30", true, 19, 30, 0}, {"07:05:09", true, 7, 5, 9},    {"0:00", true, 0, 0, 0},
                  {"24:00", false, 0, 0, 0},  {"12:60", false, 0, 0, 0},      {"12:30x", false, 0, 0, 0},
                  {"1230", false, 0, 0, 0},   {"12:30:00:00", false, 0, 0, 0}};
    for (const auto& c : kTimes) {
        // A fresh zeroed record for each row, so that a field left from the row before cannot pass
        // for a parsed one.
        LocalTimeRecord stTime{};
        ASSERT_EQ(c.bValid, vtsim::parseClockTime(c.pszText, stTime)) << c.pszText;
        if (c.bValid) {
            // Packs the three fields into one number, so one comparison checks them all: 07:05:09
            // is 70509 on both sides.
            EXPECT_EQ(c.nHour * 10000 + c.nMinute * 100 + c.nSecond,
                      stTime.hour * 10000 + stTime.minute * 100 + stTime.second)
                << c.pszText;
        }
    }
    // Weekdays count from Sunday as 0: 2026-12-20 is a Sunday, 2024-02-29 a Thursday, so 4. 2023
    // has no 29 February. Month and day need two digits, and "+026" fills four places but is not
    // four digits.
    const struct {
        const char* pszText;
        bool bValid;
        int nWeekday;
    } kDates[] = {{"2024-02-29", true, 4}, {"2023-02-29", false, 0}, {"2100-01-01", false, 0},
                  {"2026-12-20", true, 0}, {"2026-13-01", false, 0}, {"2026-12-20x", false, 0},
                  {"2026-1-20", false, 0}, {"+026-12-20", false, 0}};
    for (const auto& c : kDates) {
        LocalTimeRecord stTime{};
        ASSERT_EQ(c.bValid, vtsim::parseDate(c.pszText, stTime)) << c.pszText;
        if (c.bValid) {
            EXPECT_EQ(c.nWeekday, stTime.dayOfWeek) << c.pszText;
        }
    }
    // Beyond the device clock's years, still a day of the calendar.
    LocalTimeRecord stFar{};
    EXPECT_TRUE(vtsim::parseCalendarDate("2100-01-01", stFar));
    EXPECT_EQ(2100, stFar.year);
}

// The camera's texts are decimal: so are the numbers people type, in every
// base-10 spelling and no other.
TEST(TextParse, DecimalNumbersOnly)
{
    // 2147483648 is well spelled but one above INT32_MAX, the upper limit passed below. "007" is
    // seven, not an octal number, and "1.0" is refused although its value is whole.
    const struct {
        const char* pszText;
        bool bValid;
        int64_t nValue;
    } kIntegers[] = {{"60", true, 60},         {"+5", true, 5},    {"-5", true, -5},  {"007", true, 7},
                     {"0x10", false, 0},       {"0X10", false, 0}, {"1e3", false, 0}, {"0b101", false, 0},
                     {" 5", false, 0},         {"5 ", false, 0},   {"", false, 0},    {"-", false, 0},
                     {"2147483648", false, 0}, {"1.0", false, 0}};
    for (const auto& c : kIntegers) {
        int64_t nValue = 0;
        ASSERT_EQ(c.bValid, vtsim::parseInteger(c.pszText, INT32_MIN, INT32_MAX, nValue)) << c.pszText;
        if (c.bValid) {
            EXPECT_EQ(c.nValue, nValue) << c.pszText;
        }
    }
    // "-1" is spelled correctly, so its message names the range; the other refused rows are
    // faulted for their spelling, even "1e3", which the C library would read as 1000.
    const struct {
        const char* pszText;
        const char* pszError;  // empty: taken
    } kDecimals[] = {
        {"1.5", ""},
        {"0", ""},
        {"1e3", "'1e3' is not a decimal number (N)"},
        {"0x1p3", "'0x1p3' is not a decimal number (N)"},
        {"inf", "'inf' is not a decimal number (N)"},
        {".5", "'.5' is not a decimal number (N)"},
        {"-1", "-1 is outside 0..100 (N)"},
    };
    for (const auto& c : kDecimals) {
        // Stays empty unless the call throws, so one comparison covers both taken and refused
        // input.
        std::string strError;
        try {
            vtsim::requireDecimal(c.pszText, 100, "N");
        } catch (const vtsim::SimError& e) {
            strError = e.what();
        }
        EXPECT_EQ(c.pszError, strError) << c.pszText;
    }
    // Thirty nines do not fit in 64 bits. The text must still be reported as a number out of
    // range, with its digits unchanged, and not as something that is no number.
    std::string strHuge(30, '9');
    try {
        vtsim::requireInteger(strHuge, 0, 4, "N");
        // Without this a call that does not throw would pass unnoticed.
        ADD_FAILURE() << "a 30-digit scheme was taken";
    } catch (const vtsim::SimError& e) {
        EXPECT_EQ(strHuge + " is outside 0..4 (N)", std::string(e.what()));
    }
}

// Input in a message: one line however it was typed, and not much of it.
TEST(TextParse, InputIsShownShortAndEscaped)
{
    const std::string strLong(100, 'A');
    // Characters are counted, not bytes, and a character is never cut.
    const std::string strAccentAtTheCut = std::string(79, 'a') + "\xc3\xa9z";
    // 0xC3 begins a two-byte UTF-8 character, but 0x1B cannot continue it. The escape byte must
    // still be escaped and not be swallowed as part of the character.
    const std::string strBrokenSequence = "x\xc3\x1b";
    // The limit is 80 characters: 79 letters and the two-byte accent make 80 in 81 bytes, so the
    // accent stays and only the z gives way to the dots. The NUL case passes its length, as the
    // literal would otherwise end at the NUL.
    const struct {
        std::string strInput;
        std::string strShown;
    } kCases[] = {
        {"plain", "plain"},
        {"red\x1b[31m", "red\\x1b[31m"},
        {std::string("a\0b", 3), "a\\0b"},
        {"tab\there\n", "tab\\x09here\\x0a"},
        {strLong, std::string(80, 'A') + "..."},
        {strAccentAtTheCut, std::string(79, 'a') + "\xc3\xa9..."},
        {strBrokenSequence, "x\xc3\\x1b"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.strShown, vtsim::shown(c.strInput)) << c.strInput;
    // DEL lies above the printable ASCII characters, so a check for bytes below 0x20 alone would
    // miss it.
    EXPECT_EQ("'x\\x7f'", vtsim::quoted("x\x7f"));
}

}  // namespace
