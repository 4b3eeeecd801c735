// The key-command table: its size before and after the first build, the
// lookups at its edges, the rows' shape, and zero bytes behind the names.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ControllerTestSupport.h"

namespace {

using vt::ControllerTest;

// This binary builds the table in later tests; the first one sees it unbuilt.
TEST(KeyCmdTableBeforeInit, HoldsTheCapacityOfTheFirstBuildAndNoTable)
{
    // The table and its count are globals of the process, so this check only makes sense before
    // any init has run. Under another test order it skips instead of failing.
    if (g_pKeyCmdMap != nullptr || g_nKeyCmdNum != 100)
        GTEST_SKIP() << "the table was built earlier in this process";
    EXPECT_EQ(100, g_nKeyCmdNum);
    ISensorController objController;
    keycmd stRow{};
    // With no table the lookup has to return before reading a row, although the count already says
    // 100.
    EXPECT_EQ(-1, objController.findFromKeyCmdMap(g_pKeyCmdMap, KEY_BRIGHTNESS, stRow));
}

class KeyCmdTableTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        start();
        // The build replaces the capacity of 100 with the number of rows really filled, which is
        // the bound the lookups then use.
        ASSERT_EQ(85, g_nKeyCmdNum);
        ASSERT_NE(nullptr, g_pKeyCmdMap);
    }
};

// nIaCmd is the command the row sends, which can differ from the key: key 17 sends 83. A command
// of 0 goes with a row that has no handler.
struct LookupCase {
    u32 nKey;
    int nRow;  // -1: not found
    u32 nIaCmd;
    const char* szKeyName;
    const char* szFuncName;
};

TEST_F(KeyCmdTableTest, LookupsFindTheRowOfAKeyAndNeverACommandId)
{
    // Rows 0 and 84 are the two ends of the table. 83 and 2464 are commands of the rows for keys
    // 17 and 2497 but not keys themselves, so a lookup that also compared ia_cmd would wrongly
    // find them.
    const LookupCase cases[] = {
        {34, 0, 34, "KEY_BRIGHTNESS", "&ISensorController::doIaCmd"},
        {2528, 84, 2528, "KEY_GAMMA", "&ISensorController::doIaCmd"},
        {8000, 67, 0, "KEY_SCHEME_ENABLE", "NULL"},
        {17, 13, 83, "KEY_IRIS_UP", "&ISensorController::doIaCmd_User"},
        {2497, 82, 2464, "KEY_SENSOR_FPS", "&ISensorController::doIaCmd_User"},
        {2384, 48, 2384, "KEY_MIRROR", "&ISensorController::doMirror"},
        {83, -1, 0, "", ""},
        {2464, -1, 0, "", ""},
    };
    ASSERT_TRUE(vt::writeFile(vt::kDebugSign, "6\n0\n"));
    for (const LookupCase& c : cases) {
        keycmd stRow{};
        // A marker no row carries: it must survive a failed lookup and be overwritten by a
        // successful one.
        stRow.ia_cmd = 0xABCD;
        int nRow = 0;
        std::string strOut =
            vt::captureStdout([&] { nRow = m_objController.findFromKeyCmdMap(g_pKeyCmdMap, c.nKey, stRow); });
        EXPECT_EQ(c.nRow, nRow) << "key " << c.nKey;
        if (c.nRow < 0) {
            EXPECT_EQ("\033[0m\033[0mcand not find key-cmd while key=" + std::to_string(c.nKey) + "\n\033[0m",
                      strOut);
            EXPECT_EQ(0xABCDu, stRow.ia_cmd) << "untouched";
            continue;
        }
        EXPECT_EQ(c.nKey, stRow.key);
        EXPECT_EQ(c.nIaCmd, stRow.ia_cmd) << "key " << c.nKey;
        EXPECT_STREQ(c.szKeyName, stRow.key_name);
        EXPECT_STREQ(c.szFuncName, stRow.func_name);
        // Callers can rely on a missing handler and command 0 going together.
        EXPECT_EQ(c.nIaCmd == 0, stRow.func == nullptr) << "key " << c.nKey;
    }
}

TEST_F(KeyCmdTableTest, RowsAreUniqueCarryTheirOwnCommandAndAreZeroFilledBehindTheNames)
{
    // These rows are left out of the check that key and command are equal; every other row must
    // send its own key.
    const std::set<u32> setOtherCommand = {KEY_IRIS_UP, KEY_IRIS_DOWN, KEY_SENSOR_FPS, 8000,
                                           8001,        8002,          8003,           8004};
    std::set<u32> setKeys;
    for (int i = 0; i < g_nKeyCmdNum; ++i) {
        const keycmd& row = g_pKeyCmdMap[i];
        // insert() reports false in second when the key is already in the set, which catches a
        // duplicate at the row where it occurs.
        EXPECT_TRUE(setKeys.insert(row.key).second) << "key " << row.key << " twice";
        if (setOtherCommand.count(row.key) == 0) {
            EXPECT_EQ(row.key, row.ia_cmd) << "row " << i;
        }
        bool bSchemeKey = row.key >= 8000 && row.key <= 8004;
        EXPECT_EQ(bSchemeKey, row.func == nullptr) << "row " << i;
        EXPECT_EQ(0, strncmp(row.key_name, "KEY_", 4)) << "row " << i;
        // 22 is the length of "&ISensorController::do" and 4 that of "NULL", so only the common
        // start of the handler names is compared.
        EXPECT_EQ(bSchemeKey ? std::string("NULL") : std::string("&ISensorController::do"),
                  std::string(row.func_name).substr(0, bSchemeKey ? 4 : 22))
            << "row " << i;
        // Starts at the terminator and runs to the end of the array, so leftover bytes behind a
        // name are found. Comparing whole rows with memcmp depends on this.
        for (size_t b = strlen(row.key_name); b < sizeof(row.key_name); ++b)
            ASSERT_EQ(0, row.key_name[b]) << "row " << i << " byte " << b;
        for (size_t b = strlen(row.func_name); b < sizeof(row.func_name); ++b)
            ASSERT_EQ(0, row.func_name[b]) << "row " << i << " byte " << b;
    }
    EXPECT_EQ(85u, setKeys.size());
}

TEST_F(KeyCmdTableTest, AnEmptyCountFindsNothingWithoutReadingTheTable)
{
    // The count is shared by the whole process, so it is put back before the result is checked and
    // the teardown sees the real number again.
    int32_t nSaved = g_nKeyCmdNum;
    g_nKeyCmdNum = 0;
    keycmd stRow{};
    int nRow = m_objController.findFromKeyCmdMap(g_pKeyCmdMap, KEY_BRIGHTNESS, stRow);
    g_nKeyCmdNum = nSaved;
    EXPECT_EQ(-1, nRow);
}

TEST_F(KeyCmdTableTest, ANewInitBuildsAFreshTableOfTheSameRows)
{
    keycmd stBefore{};
    ASSERT_EQ(48, m_objController.findFromKeyCmdMap(g_pKeyCmdMap, KEY_MIRROR, stBefore));
    stop();
    // uinit clears the pointer but leaves the count at 85, so the lookup after it has to test the
    // pointer and cannot rely on the count.
    EXPECT_EQ(nullptr, g_pKeyCmdMap);
    keycmd stNone{};
    EXPECT_EQ(-1, m_objController.findFromKeyCmdMap(g_pKeyCmdMap, KEY_MIRROR, stNone))
        << "no table after uinit";
    start();
    keycmd stAfter{};
    ASSERT_EQ(48, m_objController.findFromKeyCmdMap(g_pKeyCmdMap, KEY_MIRROR, stAfter));
    // Compares every byte of the two rows, name padding and handler included, so the rebuilt row
    // must be identical and not merely equal in its key.
    EXPECT_EQ(0, memcmp(&stBefore, &stAfter, sizeof(keycmd)));
    EXPECT_EQ(85, g_nKeyCmdNum);
}

}  // namespace
