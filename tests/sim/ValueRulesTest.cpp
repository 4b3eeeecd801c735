// What a parameter may be set to, asked through both front ends of the
// simulator in turn: the shell's set and the settings page's API answer
// every value alike, refusing it with the same line or taking it. The
// cases run in order on one device, whose image offset starts as the
// shipped style has it: 16, between its hidden limits 0 and 32, step 2.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "DeviceSandbox.h"
#include "SensorKeys.h"
#include "Shell.h"
#include "SimDevice.h"
#include "TestDevice.h"
#include "WebApi.h"

namespace {

using nlohmann::json;

const std::string kLimitsOfH = " (the present KEY_CAP_OFF_ADJ_H_MIN (2434) and KEY_CAP_OFF_ADJ_H_MAX (2435))";
const std::string kLimitingH = " (the present KEY_CAP_OFF_ADJ_H_CUR (2436), which it limits)";

struct ValueCase {
    const char* pszKey;  // the shell's name
    u32 nKey;  // the page's number
    int32_t nValue;
    std::string strRefusal;  // empty: taken
};

const ValueCase kCases[] = {
    {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, 101, "value 101 is outside the range of KEY_BRIGHTNESS: 0..100"},
    {"KEY_MAX_GAIN", KEY_MAX_GAIN, 48,
     "value 48 is not a choice of KEY_MAX_GAIN (12 12dB, 18 18dB, 24 24dB, 30 30dB, 36 36dB, 42 42dB)"},
    {"KEY_CAP_OFF_ADJ_H_CUR", KEY_CAP_OFF_ADJ_H_CUR, 99999,
     "value 99999 is outside the range of KEY_CAP_OFF_ADJ_H_CUR: 0..32" + kLimitsOfH},
    {"KEY_CAP_OFF_ADJ_H_CUR", KEY_CAP_OFF_ADJ_H_CUR, -1,
     "value -1 is outside the range of KEY_CAP_OFF_ADJ_H_CUR: 0..32" + kLimitsOfH},
    // A maximum below the offset would leave it where no value can be set.
    {"KEY_CAP_OFF_ADJ_H_MAX", KEY_CAP_OFF_ADJ_H_MAX, -5,
     "value -5 is outside the range of KEY_CAP_OFF_ADJ_H_MAX: 16 or more" + kLimitingH},
    {"KEY_CAP_OFF_ADJ_H_MIN", KEY_CAP_OFF_ADJ_H_MIN, 17,
     "value 17 is outside the range of KEY_CAP_OFF_ADJ_H_MIN: 16 or less" + kLimitingH},
    {"KEY_CAP_OFF_ADJ_STEP", KEY_CAP_OFF_ADJ_STEP, 0,
     "value 0 is outside the range of KEY_CAP_OFF_ADJ_STEP: 1 or more, the smallest step an offset can make"},
    {"KEY_CAP_OFF_ADJ_H_CUR", KEY_CAP_OFF_ADJ_H_CUR, 32, ""},
    {"KEY_CAP_OFF_ADJ_H_MIN", KEY_CAP_OFF_ADJ_H_MIN, 32, ""},
    {"KEY_CAP_OFF_ADJ_H_MAX", KEY_CAP_OFF_ADJ_H_MAX, 31,
     "value 31 is outside the range of KEY_CAP_OFF_ADJ_H_MAX: 32 or more" + kLimitingH},
    {"KEY_CAP_OFF_ADJ_H_MAX", KEY_CAP_OFF_ADJ_H_MAX, 64, ""},
    // The offset's range is what its limits are now.
    {"KEY_CAP_OFF_ADJ_H_CUR", KEY_CAP_OFF_ADJ_H_CUR, 64, ""},
    {"KEY_CAP_OFF_ADJ_H_CUR", KEY_CAP_OFF_ADJ_H_CUR, 31,
     "value 31 is outside the range of KEY_CAP_OFF_ADJ_H_CUR: 32..64" + kLimitsOfH},
    {"KEY_CAP_OFF_ADJ_V_CUR", KEY_CAP_OFF_ADJ_V_CUR, 33,
     "value 33 is outside the range of KEY_CAP_OFF_ADJ_V_CUR: 0..32 (the present KEY_CAP_OFF_ADJ_V_MIN "
     "(2437) "
     "and KEY_CAP_OFF_ADJ_V_MAX (2438))"},
    {"KEY_CAP_OFF_ADJ_STEP", KEY_CAP_OFF_ADJ_STEP, 4, ""},
};

class ValueRulesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_pDevice = simtest::startDevice().release(); }
    static void TearDownTestSuite() { delete s_pDevice; }

    void SetUp() override
    {
        m_pOut = fopen("/dev/null", "w");
        ASSERT_NE(nullptr, m_pOut);
        m_pShell = std::make_unique<vtsim::Session>(*s_pDevice, m_pOut, false);
    }

    void TearDown() override
    {
        m_pShell.reset();
        fclose(m_pOut);
    }

    // The shell's refusal without the command's name before it; empty when
    // it took the command.
    std::string shell(const std::vector<std::string>& p_vecWords)
    {
        try {
            m_pShell->run(p_vecWords);
        } catch (const vtsim::SimError& e) {
            const std::string strPrefix = p_vecWords[0] + ": ";
            std::string strError = e.what();
            EXPECT_EQ(0u, strError.rfind(strPrefix, 0)) << strError;
            return strError.substr(strPrefix.size());
        }
        return "";
    }

    // The page's refusal (a 400) or empty for a setting it took.
    static std::string page(u32 p_nKey, int32_t p_nValue)
    {
        vtsim::WebApi objApi(*s_pDevice);
        json objBody = {{"key", p_nKey}, {"value", p_nValue}};
        vtsim::ApiReply stReply = objApi.call("POST", "/api/parameter", {}, objBody.dump());
        if (stReply.nStatus == 200)
            return "";
        EXPECT_EQ(400, stReply.nStatus) << stReply.strBody;
        return json::parse(stReply.strBody).value("error", "");
    }

    // The same for a value as a person typed it on the page.
    static std::string pageTyped(u32 p_nKey, const std::string& p_strText)
    {
        vtsim::WebApi objApi(*s_pDevice);
        json objBody = {{"key", p_nKey}, {"text", p_strText}};
        vtsim::ApiReply stReply = objApi.call("POST", "/api/parameter", {}, objBody.dump());
        if (stReply.nStatus == 200)
            return "";
        EXPECT_EQ(400, stReply.nStatus) << stReply.strBody;
        return json::parse(stReply.strBody).value("error", "");
    }

    static int32_t stored(u32 p_nKey) { return s_pDevice->parameters().get(p_nKey).nValue; }

    static vtsim::SimDevice* s_pDevice;
    FILE* m_pOut = nullptr;
    std::unique_ptr<vtsim::Session> m_pShell;
};

vtsim::SimDevice* ValueRulesTest::s_pDevice = nullptr;

TEST_F(ValueRulesTest, BothFrontEndsTakeAndRefuseTheSameValues)
{
    for (const ValueCase& c : kCases) {
        SCOPED_TRACE(std::string(c.pszKey) + " " + std::to_string(c.nValue));
        int32_t nBefore = stored(c.nKey);
        int32_t nAfter = c.strRefusal.empty() ? c.nValue : nBefore;
        EXPECT_EQ(c.strRefusal, shell({"set", c.pszKey, std::to_string(c.nValue)}));
        EXPECT_EQ(nAfter, stored(c.nKey));
        // The page sets the value back first where the shell took it, so
        // that both are asked the same in the same state.
        if (c.strRefusal.empty()) {
            ASSERT_EQ("", page(c.nKey, nBefore));
        }
        EXPECT_EQ(c.strRefusal, page(c.nKey, c.nValue));
        EXPECT_EQ(nAfter, stored(c.nKey));
    }
}

// What a person types is read by one rule: the page takes and refuses
// the texts the shell's set does, with the same line.
TEST_F(ValueRulesTest, BothFrontEndsReadWhatIsTypedAlike)
{
    const struct {
        const char* pszKey;
        u32 nKey;
        const char* pszTyped;
        int32_t nTaken;  // -1: refused
    } kTyped[] = {
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "1e1", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "abc", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "--1", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "0x10", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "99999999999", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "101", -1},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "42", 42},
        {"KEY_BRIGHTNESS", KEY_BRIGHTNESS, "+43", 43},
        {"KEY_WDR_MODE", KEY_WDR_MODE, "ids_wdr_digital", 1},
        {"KEY_WDR_MODE", KEY_WDR_MODE, "IDS_WDR_3_FRAME", -1},
    };
    for (const auto& c : kTyped) {
        SCOPED_TRACE(std::string(c.pszKey) + " '" + c.pszTyped + "'");
        int32_t nBefore = stored(c.nKey);
        std::string strShell = shell({"set", c.pszKey, c.pszTyped});
        EXPECT_EQ(c.nTaken < 0, !strShell.empty()) << strShell;
        EXPECT_EQ(c.nTaken < 0 ? nBefore : c.nTaken, stored(c.nKey));
        if (c.nTaken >= 0) {
            ASSERT_EQ("", page(c.nKey, nBefore));
        }
        EXPECT_EQ(strShell, pageTyped(c.nKey, c.pszTyped));
        EXPECT_EQ(c.nTaken < 0 ? nBefore : c.nTaken, stored(c.nKey));
    }
}

// A text of several items is checked in the order the library applies it:
// a limit raised before the offset makes room for it, not after it.
TEST_F(ValueRulesTest, TextItemsAreCheckedAgainstTheItemsBeforeThem)
{
    int32_t nLimit = stored(KEY_CAP_OFF_ADJ_V_MAX);
    EXPECT_EQ("value 40 is outside the range of KEY_CAP_OFF_ADJ_V_CUR: 0..32 (the present "
              "KEY_CAP_OFF_ADJ_V_MIN (2437) and KEY_CAP_OFF_ADJ_V_MAX (2438))",
              shell({"set-text", "(2439,40)(2438,48)"}));
    EXPECT_EQ(nLimit, stored(KEY_CAP_OFF_ADJ_V_MAX)) << "nothing of a refused text is applied";
    EXPECT_EQ("", shell({"set-text", "(2438,48)(2439,40)"}));
    EXPECT_EQ(48, stored(KEY_CAP_OFF_ADJ_V_MAX));
    EXPECT_EQ(40, stored(KEY_CAP_OFF_ADJ_V_CUR));
}

}  // namespace
