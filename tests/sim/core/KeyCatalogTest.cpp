// What the simulator reads from the adapted style: key names and numbers,
// values and their ranges.

#include <gtest/gtest.h>

#include <cstring>

#include "ISensorController.h"
#include "KeyCatalog.h"
#include "SimError.h"
#include "ValueRules.h"

namespace {

// Builds one row of the key-command table. The row starts zeroed and at most size - 1 characters
// are copied, so the name stays terminated even when it is cut.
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

// Gives each test a new catalog filled with the same five keys and the small settings page above.
class KeyCatalogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // KEY_IRIS_UP has a command (83) that differs from its key (17), so a mix-up of the two
        // numbers shows. KEY_SCHEME_ENABLE has command 0 and is not on the page.
        const keycmd rows[] = {row(34, 34, "KEY_BRIGHTNESS"), row(2368, 2368, "KEY_WDR_MODE"),
                               row(2369, 2369, "KEY_WDR_STRG"), row(17, 83, "KEY_IRIS_UP"),
                               row(8000, 0, "KEY_SCHEME_ENABLE")};
        // The count must follow the number of rows above.
        m_objKeys.loadTable(rows, 5);
        // A fatal failure in SetUp keeps the test body from running on a half-filled catalog.
        ASSERT_TRUE(m_objKeys.loadStyle(kStyle));
    }

    // Returns the message of the refusal, or an empty text if the key was found. Other exceptions
    // are not caught and fail the test.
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
    // Names are found in either case and with or without "KEY_"; numbers may carry a plus sign.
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
    // The row of key 8000 does hold command 0, yet a search for 0 must not find it.
    EXPECT_EQ(nullptr, m_objKeys.byIspCmd(0)) << "the scheme keys have no command";

    // "83" is refused although it is a valid ISP command, because a number typed here means a key.
    // A suggestion appears only for a near miss, and control characters are shown escaped.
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

    // An empty text means that the value is accepted. The limits themselves, 0 and 100, belong to
    // the range.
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
        // Reports the unexpected question without ending the test; the 0 only satisfies the
        // callback's return type.
        ADD_FAILURE() << "asked for the value of " << p_nKey;
        return 0;
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.pszError, vtsim::valueProblem(m_objKeys, fnPresent, c.nKey, c.nValue))
            << c.nKey << " " << c.nValue;

    const vtsim::KeyInfo& stWdr = *m_objKeys.byKey(2368);
    EXPECT_EQ(1, m_objKeys.parseValue(stWdr, "ids_wdr_digital"));
    // Parsing does not check the choices: -5 is none of them and still comes back as a number.
    // Judging it is left to valueProblem.
    EXPECT_EQ(-5, m_objKeys.parseValue(stWdr, "-5"));
    EXPECT_THROW(m_objKeys.parseValue(stWdr, "IDS_WDR_3_FRAME"), vtsim::SimError);
    // One more than 32 bits can hold; cut to 32 bits it would become 0, the valid choice IDS_OFF.
    EXPECT_THROW(m_objKeys.parseValue(stWdr, "4294967296"), vtsim::SimError);
}

TEST_F(KeyCatalogTest, FactoryOrderIsDepthFirst)
{
    // The nested 2369 comes right after its parent 2368 and before the parent's sibling 17. Key
    // 8000 is in the table but not on the page, so it has no place in this order.
    EXPECT_EQ((std::vector<u32>{34, 2368, 2369, 17}), m_objKeys.factoryOrder());
    EXPECT_TRUE(m_objKeys.byKey(2369)->bInStyle);
    EXPECT_FALSE(m_objKeys.byKey(8000)->bInStyle);
}

}  // namespace
