#pragma once
// Shared helpers of the style, configuration and correction tests.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "CaptureStdout.h"
#include "SensorTypes.h"

// KeyVal records compared and printed by the assertions.
inline bool operator==(const KeyVal& a, const KeyVal& b) { return a.key == b.key && a.value == b.value; }

inline void PrintTo(const KeyVal& kv, std::ostream* os) { *os << "(" << kv.key << "," << kv.value << ")"; }

namespace vt {

// Condition texts of the assertion failure reports in printed output, in
// the order they were printed.
inline std::vector<std::string> assertConds(const std::string& p_strOut)
{
    static const std::string kSuffix = "   ~~~Assertion failed.";
    std::vector<std::string> vecConds;
    size_t nStart = 0;
    while (nStart < p_strOut.size()) {
        size_t nEnd = p_strOut.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = p_strOut.size();
        std::string strLine = p_strOut.substr(nStart, nEnd - nStart);
        if (strLine.size() >= kSuffix.size() &&
            strLine.compare(strLine.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
            vecConds.push_back(strLine.substr(0, strLine.size() - kSuffix.size()));
        nStart = nEnd + 1;
    }
    return vecConds;
}

}  // namespace vt
