#include "UnifiedDiff.h"

#include <algorithm>
#include <cstdint>

namespace vtsim {

namespace {

constexpr size_t kContext = 3;
// Beyond this many cells the middle of two texts is shown as replaced
// whole instead of matched line by line.
constexpr size_t kLargestTable = 16u << 20;

enum class Op { Same, Gone, Added };

// The edit from old to new: a longest common subsequence of the part
// between the common beginning and end.
std::vector<Op> editOf(const std::vector<std::string>& p_vecOld, const std::vector<std::string>& p_vecNew)
{
    size_t nOld = p_vecOld.size(), nNew = p_vecNew.size();
    size_t nHead = 0;
    while (nHead < nOld && nHead < nNew && p_vecOld[nHead] == p_vecNew[nHead])
        ++nHead;
    size_t nTail = 0;
    while (nTail < nOld - nHead && nTail < nNew - nHead &&
           p_vecOld[nOld - 1 - nTail] == p_vecNew[nNew - 1 - nTail])
        ++nTail;
    size_t nRows = nOld - nHead - nTail, nColumns = nNew - nHead - nTail;
    std::vector<Op> vecOps(nHead, Op::Same);
    if (nRows * nColumns > kLargestTable) {
        vecOps.insert(vecOps.end(), nRows, Op::Gone);
        vecOps.insert(vecOps.end(), nColumns, Op::Added);
    } else {
        // at(i, j): the longest common subsequence of old[i..] and new[j..].
        std::vector<uint32_t> vecLength((nRows + 1) * (nColumns + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return vecLength[i * (nColumns + 1) + j]; };
        for (size_t i = nRows; i-- > 0;)
            for (size_t j = nColumns; j-- > 0;)
                at(i, j) = p_vecOld[nHead + i] == p_vecNew[nHead + j] ? at(i + 1, j + 1) + 1
                                                                      : std::max(at(i + 1, j), at(i, j + 1));
        size_t i = 0, j = 0;
        while (i < nRows || j < nColumns) {
            if (i < nRows && j < nColumns && p_vecOld[nHead + i] == p_vecNew[nHead + j]) {
                vecOps.push_back(Op::Same);
                ++i, ++j;
            } else if (i < nRows && (j == nColumns || at(i + 1, j) >= at(i, j + 1))) {
                // What is gone stands before what came, as diff -u shows it.
                vecOps.push_back(Op::Gone);
                ++i;
            } else {
                vecOps.push_back(Op::Added);
                ++j;
            }
        }
    }
    vecOps.insert(vecOps.end(), nTail, Op::Same);
    return vecOps;
}

std::string range(size_t p_nStart, size_t p_nCount)
{
    // diff -u numbers an empty range by the line before it.
    size_t nFirst = p_nCount == 0 ? p_nStart : p_nStart + 1;
    return std::to_string(nFirst) + (p_nCount == 1 ? "" : "," + std::to_string(p_nCount));
}

}  // namespace

std::string unifiedDiff(const std::vector<std::string>& p_vecOld, const std::vector<std::string>& p_vecNew,
                        const std::string& p_strOldName, const std::string& p_strNewName, size_t p_nHunks)
{
    std::vector<Op> vecOps = editOf(p_vecOld, p_vecNew);
    std::string strText;
    size_t nHunks = 0;
    size_t k = 0;
    // Old and new line numbers at operation k.
    std::vector<size_t> vecOldAt(vecOps.size() + 1, 0), vecNewAt(vecOps.size() + 1, 0);
    for (size_t i = 0; i < vecOps.size(); ++i) {
        vecOldAt[i + 1] = vecOldAt[i] + (vecOps[i] != Op::Added ? 1 : 0);
        vecNewAt[i + 1] = vecNewAt[i] + (vecOps[i] != Op::Gone ? 1 : 0);
    }
    while (k < vecOps.size()) {
        if (vecOps[k] == Op::Same) {
            ++k;
            continue;
        }
        if (nHunks == p_nHunks) {
            strText += "... more differences follow\n";
            break;
        }
        // A hunk runs on while the changes are at most two contexts apart.
        size_t nBegin = k > kContext ? k - kContext : 0;
        size_t nEnd = k;
        while (nEnd < vecOps.size()) {
            size_t nSame = 0;
            while (nEnd + nSame < vecOps.size() && vecOps[nEnd + nSame] == Op::Same)
                ++nSame;
            if (nEnd + nSame == vecOps.size() || nSame > 2 * kContext) {
                nEnd += std::min(nSame, kContext);
                break;
            }
            nEnd += nSame;
            while (nEnd < vecOps.size() && vecOps[nEnd] != Op::Same)
                ++nEnd;
        }
        if (nHunks == 0)
            strText += "--- " + p_strOldName + "\n+++ " + p_strNewName + "\n";
        strText += "@@ -" + range(vecOldAt[nBegin], vecOldAt[nEnd] - vecOldAt[nBegin]) + " +" +
                   range(vecNewAt[nBegin], vecNewAt[nEnd] - vecNewAt[nBegin]) + " @@\n";
        for (size_t i = nBegin; i < nEnd; ++i) {
            if (vecOps[i] == Op::Added)
                strText += "+" + p_vecNew[vecNewAt[i]] + "\n";
            else
                strText += (vecOps[i] == Op::Same ? " " : "-") + p_vecOld[vecOldAt[i]] + "\n";
        }
        ++nHunks;
        k = nEnd;
    }
    return strText;
}

}  // namespace vtsim
