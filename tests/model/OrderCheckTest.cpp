// The order check of the concurrent mode against calls made straight to
// the simulated ISP: what it lets pass and what it names a stale notice.

#include <gtest/gtest.h>

#include "IspSim.h"
#include "OrderCheck.h"
#include "ia_ioctrl.h"

namespace {

constexpr int kWdr = 2368;
constexpr int kDis = 2416;
// Not handed to the checker below, so told() passes over whatever is reported for it.
constexpr int kMirror = 2384;

// Set and Refused both go to the ISP as a set, Refused with a failure armed first; Told goes to
// the checker alone.
struct Event {
    enum Kind { Set, Refused, Told } eKind;
    int nCmd;
    int nValue;
};

struct OrderCase {
    const char* pszName;
    std::vector<Event> events;
    const char* pszBroken;  // empty: the order holds; else a part of what is said
};

// A refusal is not reported here; the checker learns of it by the result in the call log.
void setOnIsp(int p_nCmd, int p_nValue)
{
    uint32_t nValue = static_cast<uint32_t>(p_nValue);
    ia_ioctrl(static_cast<ia_cmd_e>(p_nCmd), IA_CMD_OPT_SET, &nValue);
}

TEST(OrderCheck, MatchesWhatTheModuleIsToldAgainstWhatTheIspTook)
{
    // Each case starts from a history of just 0. The superseded value after an equal one, traced:
    // the history becomes 0 1 0 1, the first told 1 matches index 1, the second index 3, and the
    // told 0 is searched from index 4, past the end, so it breaks the order.
    const std::vector<OrderCase> kCases = {
        {"in the ISP's order",
         {{Event::Set, kWdr, 1}, {Event::Set, kWdr, 2}, {Event::Told, kWdr, 1}, {Event::Told, kWdr, 2}},
         ""},
        {"values skipped, the last told",
         {{Event::Set, kWdr, 1}, {Event::Set, kWdr, 2}, {Event::Told, kWdr, 2}},
         ""},
        {"the value held at the start",
         {{Event::Told, kWdr, 0}, {Event::Set, kWdr, 0}, {Event::Told, kWdr, 0}},
         ""},
        {"one set told twice",
         {{Event::Set, kWdr, 1}, {Event::Told, kWdr, 1}, {Event::Told, kWdr, 1}},
         "told 1 for command 2368 after 1, but since then the ISP took nothing"},
        {"a superseded value after a newer equal one",
         {{Event::Set, kWdr, 1},
          {Event::Set, kWdr, 0},
          {Event::Set, kWdr, 1},
          {Event::Told, kWdr, 1},
          {Event::Told, kWdr, 1},
          {Event::Told, kWdr, 0}},
         "told 0 for command 2368 after 1, but since then the ISP took nothing (its whole order this round: "
         "0 1 0 1)"},
        {"a value set again after a newer one",
         {{Event::Set, kWdr, 1},
          {Event::Set, kWdr, 0},
          {Event::Set, kWdr, 1},
          {Event::Told, kWdr, 0},
          {Event::Told, kWdr, 1}},
         ""},
        {"two commands crossing",
         {{Event::Set, kWdr, 1}, {Event::Set, kDis, 1}, {Event::Told, kDis, 1}, {Event::Told, kWdr, 1}},
         ""},
        {"a command not followed",
         {{Event::Set, kWdr, 1}, {Event::Told, kMirror, 3}, {Event::Told, kWdr, 1}},
         ""},
        {"an older value after a newer one",
         {{Event::Set, kWdr, 1}, {Event::Set, kWdr, 2}, {Event::Told, kWdr, 2}, {Event::Told, kWdr, 1}},
         "told 1 for command 2368 after 2, but since then the ISP took nothing (its whole order this round: "
         "0 1 2)"},
        {"the start value after a set",
         {{Event::Set, kDis, 1}, {Event::Told, kDis, 1}, {Event::Told, kDis, 0}},
         "told 0 for command 2416 after 1"},
        {"a value the ISP never took",
         {{Event::Set, kWdr, 1}, {Event::Told, kWdr, 2}},
         "told 2 for command 2368 after nothing (the ISP held 0), but since then the ISP took 1"},
        {"a value the ISP refused",
         {{Event::Refused, kWdr, 1}, {Event::Told, kWdr, 1}},
         "told 1 for command 2368"},
    };
    for (const OrderCase& stCase : kCases) {
        SCOPED_TRACE(stCase.pszName);
        isp_sim::reset();
        // Has to come before begin(), which reads these values as the start of the histories; the
        // expected texts count on that 0.
        isp_sim::setValue(kWdr, 0);
        isp_sim::setValue(kDis, 0);
        model::OrderCheck objCheck({static_cast<u32>(kWdr), static_cast<u32>(kDis)});
        objCheck.begin(3);
        for (const Event& stEvent : stCase.events) {
            if (stEvent.eKind == Event::Told) {
                objCheck.told(stEvent.nCmd, stEvent.nValue);
                continue;
            }
            // Armed right before the set it is meant for; the call then fails, and absorb() leaves
            // its value out of the history.
            if (stEvent.eKind == Event::Refused)
                isp_sim::failOnce(stEvent.nCmd, IA_CMD_OPT_SET, -1);
            setOnIsp(stEvent.nCmd, stEvent.nValue);
        }
        std::string strBroken = objCheck.broken();
        if (*stCase.pszBroken == '\0') {
            EXPECT_EQ(strBroken, "");
        } else {
            EXPECT_NE(strBroken.find(stCase.pszBroken), std::string::npos) << strBroken;
            // The round number given to begin() above must come back in the text.
            EXPECT_NE(strBroken.find("round 3: "), std::string::npos) << strBroken;
        }
        EXPECT_FALSE(objCheck.lost());
    }
}

// What went by before the round is behind it; the first fault is the one
// kept; a value told far behind the ISP is a backlog; a round the call log
// ran past is marked lost, not judged.
TEST(OrderCheck, RoundsStartAfreshKeepTheFirstFaultFindABacklogAndAdmitWhatTheyCannotFollow)
{
    isp_sim::reset();
    isp_sim::setValue(kWdr, 0);
    model::OrderCheck objCheck({static_cast<u32>(kWdr)});
    // Set before begin(), so 1 is the start value rather than a set of this round, and the 0 held
    // earlier is unknown to the history.
    setOnIsp(kWdr, 1);
    objCheck.begin(1);
    objCheck.told(kWdr, 0);
    EXPECT_NE(objCheck.broken().find("told 0 for command 2368 after nothing (the ISP held 1)"),
              std::string::npos);
    setOnIsp(kWdr, 2);
    objCheck.told(kWdr, 7);
    EXPECT_EQ(objCheck.broken().find("told 7"), std::string::npos) << "the first fault is kept";

    objCheck.begin(2);
    EXPECT_EQ(objCheck.broken(), "");
    // The round starts from 2, so the 0s and 1s fill indexes 1 to 256. The told 0 matches index 1
    // and is 257 - 1 - 1 = 255 sets behind, one short of kBacklog.
    for (size_t i = 0; i < model::kBacklog; ++i)
        setOnIsp(kWdr, static_cast<int>(i % 2));
    objCheck.told(kWdr, 0);
    EXPECT_EQ(objCheck.broken(), "") << "told in time";
    // This makes 513 entries. The next search goes on from index 2, where the first 1 stands: 513
    // - 1 - 2 = 510 sets behind.
    for (size_t i = 0; i < model::kBacklog; ++i)
        setOnIsp(kWdr, 5);
    objCheck.told(kWdr, 1);
    EXPECT_NE(
        objCheck.broken().find("told 1 for command 2368, 510 sets behind the ISP's newest (5): a backlog"),
        std::string::npos)
        << objCheck.broken();

    objCheck.begin(4);
    EXPECT_EQ(objCheck.broken(), "");
    objCheck.told(kWdr, 5);
    setOnIsp(kWdr, 3);
    uint32_t nValue = 0;
    // One read more than the log keeps, which pushes the set of 3 out of it before the checker
    // looks again.
    for (size_t i = 0; i <= isp_sim::kCallLogLimit; ++i)
        ia_ioctrl(static_cast<ia_cmd_e>(34), IA_CMD_OPT_GET, &nValue);
    // The ISP did not take 1 in this round, yet told() returns as soon as absorb() finds the gap,
    // so no break is recorded.
    objCheck.told(kWdr, 1);
    EXPECT_TRUE(objCheck.lost());
    EXPECT_EQ(objCheck.broken(), "");
}

}  // namespace
