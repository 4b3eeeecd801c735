#pragma once
// Two texts line by line as diff -u shows them: the first hunks where they
// differ, each with three lines of context.

#include <string>
#include <vector>

namespace vtsim {

// Empty when the lines are the same. At most p_nHunks hunks are shown; a
// last line says when there are more.
std::string unifiedDiff(const std::vector<std::string>& p_vecOld, const std::vector<std::string>& p_vecNew,
                        const std::string& p_strOldName, const std::string& p_strNewName, size_t p_nHunks);

}  // namespace vtsim
