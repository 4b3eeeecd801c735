// The unified diff a trace comparison prints: the hunks diff -u prints for
// the same two texts, at most as many as asked for.

#include <gtest/gtest.h>

#include "UnifiedDiff.h"

namespace {

std::vector<std::string> numbers(int p_nFirst, int p_nLast)
{
    std::vector<std::string> vecLines;
    for (int i = p_nFirst; i <= p_nLast; ++i)
        vecLines.push_back(std::to_string(i));
    return vecLines;
}

// Works on its own copy, so calls can be nested to change several lines. The index must lie within
// the text.
std::vector<std::string> replaced(std::vector<std::string> p_vecLines, size_t p_nIndex,
                                  const std::string& p_strLine)
{
    p_vecLines[p_nIndex] = p_strLine;
    return p_vecLines;
}

struct DiffCase {
    const char* pszName;
    std::vector<std::string> old;
    std::vector<std::string> now;
    // The most hunks to print; where more remain, a closing line says so.
    size_t nHunks;
    std::string strHunks;  // what follows the two header lines
};

const DiffCase kCases[] = {
    {"Same", numbers(1, 5), numbers(1, 5), 3, ""},
    {"OneLineChanged", replaced(numbers(1, 10), 4, "e"), replaced(numbers(1, 10), 4, "E"), 3,
     "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-e\n+E\n 6\n 7\n 8\n"},
    {"AddedFirst", {"a", "b"}, {"x", "a", "b"}, 3, "@@ -1,2 +1,3 @@\n+x\n a\n b\n"},
    {"GoneLast", {"a", "b", "c"}, {"a", "b"}, 3, "@@ -1,3 +1,2 @@\n a\n b\n-c\n"},
    {"FromNothing", {}, {"a"}, 3, "@@ -0,0 +1 @@\n+a\n"},
    {"TwoHunks", numbers(1, 20), replaced(replaced(numbers(1, 20), 1, "two"), 14, "fifteen"), 3,
     "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n@@ -12,7 +12,7 @@\n 12\n 13\n 14\n-15\n+fifteen\n 16\n 17\n "
     "18\n"},
    {"FirstHunksOnly", numbers(1, 20), replaced(replaced(numbers(1, 20), 1, "two"), 14, "fifteen"), 1,
     "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n... more differences follow\n"},
    {"ChangesCloseTogetherShareAHunk", numbers(1, 12),
     replaced(replaced(numbers(1, 12), 3, "four"), 8, "nine"), 3,
     "@@ -1,12 +1,12 @@\n 1\n 2\n 3\n-4\n+four\n 5\n 6\n 7\n 8\n-9\n+nine\n 10\n 11\n 12\n"},
};

class UnifiedDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiff, ShowsTheHunksDiffShows)
{
    const DiffCase& stCase = GetParam();
    std::string strDiff =
        vtsim::unifiedDiff(stCase.old, stCase.now, "expected.trace", "this run", stCase.nHunks);
    // Equal texts give no output at all, not even the two header lines.
    EXPECT_EQ(stCase.strHunks.empty() ? "" : "--- expected.trace\n+++ this run\n" + stCase.strHunks, strDiff);
}

// Names each test after its row, so the names must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Trace, UnifiedDiff, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DiffCase>& p_stInfo) {
                             return std::string(p_stInfo.param.pszName);
                         });

}  // namespace
