// The parameter text: records printed as "(key,value)" items, and the
// scanner that reads items back out of any surrounding text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SensorKeyVal.h"
#include "StyleTestSupport.h"

namespace {

// Slots start at the marker {0xEE, 0xEE} and the count at 99, so a scanner that never writes its
// count fails the bound check instead of passing as an empty result.
std::vector<KeyVal> scanned(const std::string& p_strText)
{
    std::vector<KeyVal> vecKeyVal(16, KeyVal{0xEE, 0xEE});
    u32 nNum = 99;
    keyval_str2st(p_strText, vecKeyVal.data(), &nNum);
    EXPECT_LE(nNum, vecKeyVal.size());
    vecKeyVal.resize(nNum);
    return vecKeyVal;
}

struct ScanCase {
    const char* szText;
    std::vector<KeyVal> vecExpected;
};

TEST(KeyValText, TheScannerReadsEveryCompleteItemAndIgnoresTheTextAround)
{
    // Values are stored as u32 but read with a sign, so -1 comes out as 4294967295, while
    // 4294967296 must stop at 2147483647 rather than wrap to 0. A blank after the comma is
    // accepted; one before it drops the item. In "((1,2)(3,4)" the doubled bracket spoils only the
    // first item.
    const ScanCase cases[] = {
        {"(1,2)(3,4)", {{1, 2}, {3, 4}}},
        {"(1,2),(3,4)", {{1, 2}, {3, 4}}},
        {"x(1,2) (3,4)y", {{1, 2}, {3, 4}}},
        {"x)(1,2)", {{1, 2}}},
        {"(5,6", {}},
        {"(1,2)(", {{1, 2}}},
        {"", {}},
        {"()", {}},
        {"(34, 60)", {{34, 60}}},
        {"(34,60x)", {{34, 60}}},
        {"(-1,-1)", {{4294967295u, 4294967295u}}},
        {"(+7,-0)", {{7, 0}}},
        {"(4294967296,1)", {{2147483647, 1}}},
        // A number that does not scan drops its item; the others still count.
        {"(34 ,60)", {}},
        {"(5,x)(6,7)", {{6, 7}}},
        {"(x,5)", {}},
        {"(1)", {}},
        {"((1,2)(3,4)", {{3, 4}}},
    };
    for (const ScanCase& c : cases)
        EXPECT_EQ(c.vecExpected, scanned(c.szText)) << '"' << c.szText << '"';
}

TEST(KeyValText, TheScannerWritesNoMoreThanItsRoomButCountsEveryItem)
{
    // With room for 2 of 3 items the count still reports 3 and the third slot keeps its marker, so
    // a caller must not take the count as the number of records written.
    std::vector<KeyVal> vecKeyVal(3, KeyVal{0xEE, 0xEE});
    u32 nNum = 0;
    keyval_str2st("(1,1)(2,2)(3,3)", vecKeyVal.data(), &nNum, 2);
    EXPECT_EQ(3u, nNum);
    EXPECT_EQ((std::vector<KeyVal>{{1, 1}, {2, 2}, {0xEE, 0xEE}}), vecKeyVal);
}

TEST(KeyValText, RecordsPrintSignedAndAppend)
{
    KeyVal stRecords[] = {{34, 50}, {2337, 128}, {16, 0}, {8000, 4294967295u}};
    std::string strText = "head";
    // A count of zero must leave the text as it was.
    keyval_st2str(strText, stRecords, 0);
    EXPECT_EQ("head", strText);
    keyval_st2str(strText, stRecords, 4);
    EXPECT_EQ("head(34,50)(2337,128)(16,0)(8000,-1)", strText);
    EXPECT_EQ((std::vector<KeyVal>{{34, 50}, {2337, 128}, {16, 0}, {8000, 4294967295u}}), scanned(strText));
}

}  // namespace
