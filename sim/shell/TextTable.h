#pragma once
// Aligned tables for people: a header row, columns two blanks apart,
// numbers right-aligned.

#include <cstdio>
#include <string>
#include <vector>

namespace vtsim {

class TextTable {
public:
    enum Align { Left, Right };

    // One column per header; p_strAligns holds 'l' or 'r' per column.
    TextTable(std::vector<std::string> p_vecHeaders, const std::string& p_strAligns);

    void add(std::vector<std::string> p_vecCells);
    bool empty() const { return m_vecRows.empty(); }
    size_t rows() const { return m_vecRows.size(); }
    // The lines of the table, each without a line end; the last column is
    // not padded.
    std::vector<std::string> lines() const;
    void print(FILE* p_pOut) const;

private:
    std::vector<std::string> m_vecHeaders;
    std::vector<Align> m_vecAligns;
    std::vector<std::vector<std::string>> m_vecRows;
};

}  // namespace vtsim
