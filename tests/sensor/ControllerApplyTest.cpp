// The parameter path: what setParameters sends to the ISP and what it keeps
// in the value cache, in cache mode and without it, for scheme keys, unknown
// keys, failing handlers, one-shot actions and the default scheme.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ControllerTestSupport.h"

namespace {

using vt::Sets;

// Two user schemes on file: scheme 0 enabled all day, scheme 1 differing
// from it in three plain keys, a one-shot action and its window.
class ApplyTest : public vt::ControllerTest {
protected:
    // The scheme files are written before start() so that the controller comes up with them.
    // manual() keeps the clock from choosing a scheme in the middle of a test.
    void SetUp() override
    {
        ControllerTest::SetUp();
        // The arguments after the enable flag are the window, here 6:30 to 7:00; scheme 0 below
        // gets 0:00 to 24:00.
        std::vector<KeyVal> vecOther = vt::tinyScheme(1, 6, 30, 7, 0);
        vt::setValue(vecOther, KEY_BRIGHTNESS, 61);
        vt::setValue(vecOther, KEY_SATURATION, 62);
        vt::setValue(vecOther, KEY_SHARPNESS, 63);
        vt::setValue(vecOther, KEY_IRIS_UP, 1);
        vt::writeScheme(vt::schemeFile(0), vt::tinyScheme(1, 0, 0, 24, 0));
        vt::writeScheme(vt::schemeFile(1), vecOther);
        vt::writeVersion(8);
        start();
        manual();
        // The tests read and write the store as scheme 0, so they rest on it being in force here.
        ASSERT_EQ(0, currentScheme());
        // Drops what start-up sent, so that sentSets() in a test holds that test's own sets.
        isp_sim::clearCallLog();
    }

    // Passes the records as one array, in the order given. The result is 0, or the negated number
    // of the record that failed, such as -2353 for contrast.
    int apply(std::vector<KeyVal> p_vecKeyVal, bool p_bCache)
    {
        return m_objController.setParameters(p_vecKeyVal.data(), static_cast<u32>(p_vecKeyVal.size()),
                                             p_bCache);
    }
};

TEST_F(ApplyTest, NothingNewSendsNothing)
{
    EXPECT_EQ(0, m_objController.setParameters(nullptr, 0, true));
    // This array also carries the scheme keys of the window, so neither they nor the unchanged
    // plain keys may cause a set.
    EXPECT_EQ(0, apply(vt::tinyScheme(1, 0, 0, 24, 0), true)) << "the current scheme's own values";
    EXPECT_EQ(Sets{}, vt::sentSets());
}

TEST_F(ApplyTest, ASwitchSendsTheKeysThatDifferInArrayOrderAndNoSchemeKey)
{
    ASSERT_TRUE(m_objController.setParamScheme(1));
    // 2337 comes before 2321, so the order is that of the scheme's array and not of the key
    // numbers. Contrast (2353) is 50 in both schemes and is left out.
    EXPECT_EQ((Sets{{34, 61}, {2337, 62}, {2321, 63}}), vt::sentSets())
        << "the iris nudge is a one-shot action, held back during a switch";
    // Held back from the ISP, yet the value from the file stays in scheme 1's store.
    EXPECT_EQ(1u, cached(1, KEY_IRIS_UP));

    isp_sim::clearCallLog();
    ASSERT_TRUE(m_objController.setParamScheme(0));
    // On the way back the iris key differs again, 1 against 0, and is still not sent.
    EXPECT_EQ((Sets{{34, 50}, {2337, 50}, {2321, 50}}), vt::sentSets());
}

TEST_F(ApplyTest, CacheModeKeepsAppliedValuesInTheCurrentScheme)
{
    EXPECT_EQ(0, apply({{KEY_BRIGHTNESS, 70}, {KEY_CONTRAST, 71}}, true));
    EXPECT_EQ((Sets{{34, 70}, {2353, 71}}), vt::sentSets());
    EXPECT_EQ(70u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(71u, cached(0, KEY_CONTRAST));
    EXPECT_EQ(50u, cached(1, KEY_CONTRAST)) << "another scheme";

    isp_sim::clearCallLog();
    EXPECT_EQ(0, apply({{KEY_BRIGHTNESS, 80}}, false));
    EXPECT_EQ((Sets{{34, 80}}), vt::sentSets());
    // The ISP now runs at 80 while the store says 70; the next test starts its rows from such a
    // gap.
    EXPECT_EQ(70u, cached(0, KEY_BRIGHTNESS)) << "without cache mode nothing is stored";
}

// The ISP holds a value the current scheme does not: a set in cache mode
// of that value sends nothing, tells the video module nothing, and stores
// it, so that flush saves it. Each row gets the ISP and the store apart in
// its own way, then sets the ISP's value on one of the host's paths.
TEST_F(ApplyTest, AValueTheIspHoldsAlreadyIsStoredWithoutBeingSent)
{
    vt::RecordingVideo objVideo;
    m_objController.setVideoStreamModule(&objVideo);
    ISensorController& c = m_objController;
    // The rows share one controller and run in order, each inheriting the store and file the
    // previous one left. Brightness goes 50, 71, 72 and back to 50, so a new row must pick a value
    // that differs from the one stored by then.
    struct Case {
        const char* name;
        u32 key;
        u32 value;
        std::function<void()> apart;  // the ISP holds value, scheme 0 another
        std::function<int()> set;  // value in cache mode
    } cases[] = {
        {"setParameter after one without the cache", KEY_BRIGHTNESS, 71,
         [&] { ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 71, false)); },
         [&] { return c.setParameter(KEY_BRIGHTNESS, 71, true); }},
        {"a record after one without the cache", KEY_BRIGHTNESS, 72,
         [&] { ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 72, false)); },
         [&] {
             return apply({{KEY_BRIGHTNESS, 72}}, true);
         }},
        {"a text after one without the cache", KEY_WDR_MODE, 1,
         [&] { ASSERT_EQ(0, c.setParameters("(2368,1)", false)); },
         [&] { return c.setParameters("(2368,1)", true); }},
        {"after the store was changed directly", KEY_BRIGHTNESS, 50,
         [&] {
             ASSERT_EQ(0, c.setParameter(KEY_BRIGHTNESS, 50, true));
             // Writes 73 into the store behind the ISP's back, which keeps 50. Success here is a
             // non-negative number, 5, and not 0.
             ASSERT_EQ(5, c.setKeyValToCache(0, KEY_BRIGHTNESS, 73, false));
         },
         [&] { return c.setParameter(KEY_BRIGHTNESS, 50, true); }},
        // A revert applies the file's values in cache mode as well.
        {"a revert to the saved value", KEY_CONTRAST, 50,
         [&] {
             // The first set puts 74 in both places, the second takes the ISP alone back to 50.
             // The file still holds 50, so the revert finds the ISP at the saved value already.
             ASSERT_EQ(0, c.setParameter(KEY_CONTRAST, 74, true));
             ASSERT_EQ(0, c.setParameter(KEY_CONTRAST, 50, false));
         },
         [&] { return c.resetToLastParameters() ? 0 : -1; }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        row.apart();
        // These two checks prove the gap exists; without it the row would pass by setting a value
        // that was never apart.
        ASSERT_EQ(static_cast<int32_t>(row.value), isp_sim::value(static_cast<int32_t>(row.key)));
        ASSERT_NE(row.value, cached(0, row.key));
        // Cleared after apart(), whose own sets and notifications would otherwise be counted
        // against the row.
        isp_sim::clearCallLog();
        objVideo.clear();

        EXPECT_EQ(0, row.set());
        EXPECT_EQ(Sets{}, vt::sentSets());
        EXPECT_EQ((std::vector<std::pair<int, int>>{}), objVideo.calls());
        EXPECT_EQ(row.value, cached(0, row.key));
        int nGot = -1;
        EXPECT_TRUE(c.getParameter(static_cast<int>(row.key), nGot));
        EXPECT_EQ(static_cast<int>(row.value), nGot);
        // flush() saves from the store, so a value skipped as already sent but not stored would be
        // missing from the file.
        ASSERT_EQ(0, c.flush());
        EXPECT_EQ(row.value, vt::valueOf(vt::readScheme(vt::schemeFile(0)), row.key));
    }
    // The controller belongs to the fixture and outlives objVideo, so it must let go of the
    // pointer before this function ends.
    m_objController.setVideoStreamModule(nullptr);
}

TEST_F(ApplyTest, SchemeKeysAreStoredButNeverSent)
{
    EXPECT_EQ(0, apply({{KEY_SCHEME_START_HOUR, 7}}, true));
    EXPECT_EQ(7u, cached(0, KEY_SCHEME_START_HOUR));
    // Without cache mode a scheme key has nowhere to go: 9 is neither stored nor sent, and the
    // call still returns 0.
    EXPECT_EQ(0, apply({{KEY_SCHEME_START_HOUR, 9}}, false));
    EXPECT_EQ(7u, cached(0, KEY_SCHEME_START_HOUR));
    EXPECT_EQ(Sets{}, vt::sentSets());
}

TEST_F(ApplyTest, AnUnknownKeyIsReportedAndSentAsItsOwnCommand)
{
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    int nResult = -1;
    // An unknown key is no failure: its number, 5555, serves as the command and the result is 0.
    std::string strOut = vt::captureStdout([&] { nResult = apply({{5555, 9}}, true); });
    EXPECT_EQ(0, nResult);
    EXPECT_EQ((Sets{{5555, 9}}), vt::sentSets());
    // The expected text is the controller's asserted expression itself, so rewording that
    // condition there breaks this check.
    EXPECT_EQ(
        std::vector<std::string>{"-1 != findFromKeyCmdMap(m_pKeyCmdMap, p_pKeyval[i].key, stKeyCmdTmp)"},
        vt::assertConds(strOut));
    EXPECT_NE(std::string::npos, strOut.find("\033[0m\033[32mnot find (5555) \n\033[0m"));
    EXPECT_NE(std::string::npos,
              strOut.find("set unknow key (5555,9) func:ISensorController::doIaCmd ia_cmd:5555 ===="));
}

TEST_F(ApplyTest, AFailingRecordStopsTheArrayAndIsNotCached)
{
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    // Arms a single failure, for the set of command 2353; the two records before it succeed.
    isp_sim::failOnce(2353, IA_CMD_OPT_SET, -4);
    int nResult = 0;
    std::string strOut = vt::captureStdout([&] {
        nResult = apply({{KEY_BRIGHTNESS, 1},
                         {KEY_SATURATION, 2},
                         {KEY_CONTRAST, 3},
                         {KEY_SHARPNESS, 4},
                         {KEY_MIRROR, 1}},
                        true);
    });
    // The caller gets the negated key, not the ISP's -4, which shows up in the printed line.
    EXPECT_EQ(-2353, nResult);
    // The failing set is in the log because it was attempted; sharpness and mirror after it were
    // not. The values applied before it stay in force and stored, with no rollback.
    EXPECT_EQ((std::vector<int32_t>{34, 2337, 2353}), vt::sentCommands());
    EXPECT_EQ(1u, cached(0, KEY_BRIGHTNESS));
    EXPECT_EQ(2u, cached(0, KEY_SATURATION));
    EXPECT_EQ(50u, cached(0, KEY_CONTRAST));
    EXPECT_EQ(50u, cached(0, KEY_SHARPNESS));
    EXPECT_NE(
        std::string::npos,
        strOut.find(
            "set KEY_CONTRAST (2353,3) func:&ISensorController::doIaCmd ia_cmd:2353 ~~~failed ia_ret=-4\n"))
        << strOut;
}

TEST_F(ApplyTest, OnlySomeFailuresArePrinted)
{
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    const struct {
        int nIspResult;
        bool bPrinted;
    } cases[] = {{-1, true}, {-4, true}, {-5, true}, {-2, false}, {7, false}};
    for (const auto& c : cases) {
        isp_sim::failOnce(34, IA_CMD_OPT_SET, c.nIspResult);
        int nResult = 0;
        // The same 99 can be used in each round because a failed set is not stored, so it still
        // differs and is sent again.
        std::string strOut = vt::captureStdout([&] { nResult = apply({{KEY_BRIGHTNESS, 99}}, true); });
        // Any nonzero ISP result counts as a failure, even the positive 7, and the caller cannot
        // tell them apart.
        EXPECT_EQ(-34, nResult);
        EXPECT_EQ(c.bPrinted,
                  strOut.find("~~~failed ia_ret=" + std::to_string(c.nIspResult)) != std::string::npos)
            << c.nIspResult;
    }
}

TEST_F(ApplyTest, OneShotActionsGoOutUnderTheirCommand)
{
    // Set directly, the iris action does go out, unlike during a switch.
    EXPECT_EQ(0, apply({{KEY_IRIS_UP, 1}, {KEY_AUTO_FOCUS_ONCE, 1}}, true));
    EXPECT_EQ((Sets{{83, 1}, {1539, 1}}), vt::sentSets());
}

TEST_F(ApplyTest, WhileTheDefaultSchemeIsCurrentValuesReachTheIspButAreNotStored)
{
    // Scheme 2 follows the two user schemes, 0 and 1, and is the default one.
    ASSERT_TRUE(m_objController.setParamScheme(2));
    isp_sim::clearCallLog();
    EXPECT_EQ(0, apply({{KEY_BRIGHTNESS, 99}}, true));
    EXPECT_EQ((Sets{{34, 99}}), vt::sentSets());
    // The call reported 0 although cache mode stored nothing.
    EXPECT_EQ(50u, cached(2, KEY_BRIGHTNESS));
}

TEST_F(ApplyTest, TheCacheRefusesSchemesOutsideTheTable)
{
    u32 nVal = 123;
    EXPECT_EQ(5, m_objController.getKeyValFromCache(2, KEY_BRIGHTNESS, nVal))
        << "the default scheme is readable";
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    std::string strOut =
        vt::captureStdout([&] { EXPECT_EQ(-1, m_objController.getKeyValFromCache(3, 34, nVal)); });
    EXPECT_EQ("\033[0m\033[0mcan not find val, invalid sheme(3) \n\033[0m", strOut);
    EXPECT_EQ(-1, m_objController.getKeyValFromCache(0, 4242, nVal)) << "no such key";
    // The successful read at the top replaced 123 with 50; the refused reads since then left the
    // output untouched.
    EXPECT_EQ(50u, nVal);
    // The default scheme can be read but not written unless forced. The -1 below wraps to the
    // largest u32 and is refused the same way, while -1 as a result means no such key.
    EXPECT_EQ(-2, m_objController.setKeyValToCache(2, KEY_BRIGHTNESS, 1, false));
    EXPECT_EQ(-2, m_objController.setKeyValToCache(static_cast<u32>(-1), KEY_BRIGHTNESS, 1, false));
    EXPECT_EQ(-1, m_objController.setKeyValToCache(0, 4242, 1, false));
    // The last argument lifts the -2 refusal, but the table's bound still holds, so 99 gives -1.
    EXPECT_EQ(-1, m_objController.setKeyValToCache(99, KEY_BRIGHTNESS, 1, true))
        << "forced, but beyond the table";
    EXPECT_EQ(0, m_objController.notifyToVideo(2384, 1)) << "no video module";
}

}  // namespace
