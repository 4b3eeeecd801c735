// What the simulator reads from people and from the adapted style: key
// names and numbers, values and their ranges, times, and command lines.

#include <gtest/gtest.h>

#include <cstring>

#include "CommandLine.h"
#include "ISensorController.h"
#include "KeyCatalog.h"
#include "SimError.h"
#include "TextParse.h"
#include "ValueRules.h"

namespace {

keycmd row(u32 p_nKey, u32 p_nCmd, const char* p_pszName)
{
    keycmd stRow{};
    stRow.key = p_nKey;
    stRow.ia_cmd = p_nCmd;
    strncpy(stRow.key_name, p_pszName, sizeof(stRow.key_name) - 1);
    return stRow;
}

// A settings page as the adaptation leaves it: a slider, a choice the ISP
// cut to three items, a button, and a parameter inside another.
const char* const kStyle = R"(<S>
  <Tab key="image">
    <Param id="34" value="50" type="slider" min="0" max="100" name="IDS_BRIGHTNESS"/>
    <Param id="2368" value="0" type="combo" name="IDS_WDR_MODE">
      <Item index="0" name="IDS_OFF"/><Item index="1" name="IDS_WDR_DIGITAL"/><Item index="2" name="IDS_WDR_2_FRAME"/>
      <Param id="2369" value="50" min="0" max="100"/>
    </Param>
    <Param id="17" value="0" type="button" name="IDS_IRIS_OPEN"/>
  </Tab>
</S>)";

class KeyCatalogTest : public testing::Test {
protected:
    void SetUp() override
    {
        const keycmd rows[] = {row(34, 34, "KEY_BRIGHTNESS"), row(2368, 2368, "KEY_WDR_MODE"),
                               row(2369, 2369, "KEY_WDR_STRG"), row(17, 83, "KEY_IRIS_UP"),
                               row(8000, 0, "KEY_SCHEME_ENABLE")};
        m_objKeys.loadTable(rows, 5);
        ASSERT_TRUE(m_objKeys.loadStyle(kStyle));
    }

    std::string resolveError(const std::string& p_strKey)
    {
        try {
            m_objKeys.resolve(p_strKey);
        } catch (const vtsim::SimError& e) {
            return e.what();
        }
        return "";
    }

    vtsim::KeyCatalog m_objKeys;
};

TEST_F(KeyCatalogTest, KeysByNameOrNumber)
{
    const struct {
        const char* pszText;
        u32 nKey;
    } kFound[] = {{"KEY_BRIGHTNESS", 34},
                  {"key_brightness", 34},
                  {"brightness", 34},
                  {"34", 34},
                  {"+34", 34},
                  {"17", 17},
                  {"KEY_IRIS_UP", 17}};
    for (const auto& c : kFound)
        EXPECT_EQ(c.nKey, m_objKeys.resolve(c.pszText).nKey) << c.pszText;
    EXPECT_EQ(17u, m_objKeys.byIspCmd(83)->nKey) << "the ISP command of KEY_IRIS_UP is 83";
    EXPECT_EQ(nullptr, m_objKeys.byIspCmd(0)) << "the scheme keys have no command";

    const struct {
        const char* pszText;
        const char* pszError;
    } kRefused[] = {
        {"KEY_BRIGTNESS", "unknown key name 'KEY_BRIGTNESS' (did you mean KEY_BRIGHTNESS?)"},
        {"wdr_mod", "unknown key name 'wdr_mod' (did you mean KEY_WDR_MODE?)"},
        {"KEY_NOTHING_LIKE_IT", "unknown key name 'KEY_NOTHING_LIKE_IT'"},
        {"83", "unknown key 83: the key-command table has no such key"},
        {"-1", "unknown key -1: the key-command table has no such key"},
        {"0x22", "key '0x22' is not a decimal number (the camera's texts are decimal)"},
        {"34\x1b", "key '34\\x1b' is not a decimal number (the camera's texts are decimal)"},
        {"KEY_\x1b[1m", "unknown key name 'KEY_\\x1b[1m'"},
    };
    for (const auto& c : kRefused)
        EXPECT_EQ(c.pszError, resolveError(c.pszText)) << c.pszText;
}

TEST_F(KeyCatalogTest, ValuesAndRangesOfTheAdaptedStyle)
{
    EXPECT_EQ("2 (IDS_WDR_2_FRAME)", m_objKeys.formatValue(2368, 2));
    EXPECT_EQ("3", m_objKeys.formatValue(2368, 3)) << "an item the ISP removed has no name";
    EXPECT_EQ("60", m_objKeys.formatValue(34, 60));

    const struct {
        u32 nKey;
        int32_t nValue;
        const char* pszError;
    } kCases[] = {
        {34, 0, ""},
        {34, 100, ""},
        {34, 101, "value 101 is outside the range of KEY_BRIGHTNESS: 0..100"},
        {34, -1, "value -1 is outside the range of KEY_BRIGHTNESS: 0..100"},
        {2368, 2, ""},
        {2368, 3,
         "value 3 is not a choice of KEY_WDR_MODE (0 IDS_OFF, 1 IDS_WDR_DIGITAL, 2 IDS_WDR_2_FRAME)"},
        {2369, 101, "value 101 is outside the range of KEY_WDR_STRG: 0..100"},
        {17, 123456, ""},  // a button takes anything
        {8000, 7, ""},  // not on this page
        {9999, 0, "unknown key 9999: the key-command table has no such key"},
    };
    // None of these keys depends on another's value.
    auto fnPresent = [](u32 p_nKey) {
        ADD_FAILURE() << "asked for the value of " << p_nKey;
        return 0;
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.pszError, vtsim::valueProblem(m_objKeys, fnPresent, c.nKey, c.nValue))
            << c.nKey << " " << c.nValue;

    const vtsim::KeyInfo& stWdr = *m_objKeys.byKey(2368);
    EXPECT_EQ(1, m_objKeys.parseValue(stWdr, "ids_wdr_digital"));
    EXPECT_EQ(-5, m_objKeys.parseValue(stWdr, "-5"));
    EXPECT_THROW(m_objKeys.parseValue(stWdr, "IDS_WDR_3_FRAME"), vtsim::SimError);
    EXPECT_THROW(m_objKeys.parseValue(stWdr, "4294967296"), vtsim::SimError);
}

TEST_F(KeyCatalogTest, FactoryOrderIsDepthFirst)
{
    EXPECT_EQ((std::vector<u32>{34, 2368, 2369, 17}), m_objKeys.factoryOrder());
    EXPECT_TRUE(m_objKeys.byKey(2369)->bInStyle);
    EXPECT_FALSE(m_objKeys.byKey(8000)->bInStyle);
}

TEST(TextParse, TimesAndDates)
{
    const struct {
        const char* pszText;
        bool bValid;
        int nHour, nMinute, nSecond;
    } kTimes[] = {{"19:30", true, 19, 30, 0}, {"07:05:09", true, 7, 5, 9},    {"0:00", true, 0, 0, 0},
                  {"24:00", false, 0, 0, 0},  {"12:60", false, 0, 0, 0},      {"12:30x", false, 0, 0, 0},
                  {"1230", false, 0, 0, 0},   {"12:30:00:00", false, 0, 0, 0}};
    for (const auto& c : kTimes) {
        LocalTimeRecord stTime{};
        ASSERT_EQ(c.bValid, vtsim::parseClockTime(c.pszText, stTime)) << c.pszText;
        if (c.bValid) {
            EXPECT_EQ(c.nHour * 10000 + c.nMinute * 100 + c.nSecond,
                      stTime.hour * 10000 + stTime.minute * 100 + stTime.second)
                << c.pszText;
        }
    }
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
        std::string strError;
        try {
            vtsim::requireDecimal(c.pszText, 100, "N");
        } catch (const vtsim::SimError& e) {
            strError = e.what();
        }
        EXPECT_EQ(c.pszError, strError) << c.pszText;
    }
    std::string strHuge(30, '9');
    try {
        vtsim::requireInteger(strHuge, 0, 4, "N");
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
    const std::string strBrokenSequence = "x\xc3\x1b";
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
    EXPECT_EQ("'x\\x7f'", vtsim::quoted("x\x7f"));
}

TEST(CommandLine, CommandsWordsQuotesAndComments)
{
    using Commands = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Commands{{"set", "KEY_BRIGHTNESS", "60"}, {"flush"}}),
              vtsim::splitLine("set KEY_BRIGHTNESS 60; flush"));
    EXPECT_EQ((Commands{{"echo", "a; b", "c"}}), vtsim::splitLine("echo \"a; b\" c # the rest"));
    EXPECT_EQ((Commands{{"echo", "x#y"}}), vtsim::splitLine("echo x#y"));
    EXPECT_EQ((Commands{}), vtsim::splitLine("  ;; # only a comment"));
    EXPECT_EQ((Commands{{"set-text", "(34,60)(16,1)"}}), vtsim::splitLine("set-text (34,60)(16,1)"));
    EXPECT_THROW(vtsim::splitLine("echo \"open"), vtsim::SimError);
}

}  // namespace
