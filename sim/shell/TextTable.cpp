/*
 * Lays out text cells in aligned columns and prints them. Rows are stored unformatted; lines()
 * works out the widths afresh on each call and print() writes its result, so rows may still be
 * added after printing. Widths count bytes, not characters.
 */
#include "TextTable.h"

#include <algorithm>

namespace vtsim {

TextTable::TextTable(std::vector<std::string> p_vecHeaders, const std::string& p_strAligns)
    : m_vecHeaders(std::move(p_vecHeaders))
{
    // A column past the end of p_strAligns is left-aligned: "lr" with three headers gives left,
    // right, left.
    for (size_t i = 0; i < m_vecHeaders.size(); ++i)
        m_vecAligns.push_back(i < p_strAligns.size() && p_strAligns[i] == 'r' ? Right : Left);
}

void TextTable::add(std::vector<std::string> p_vecCells)
{
    // Drops surplus cells and fills missing ones with empty text, so that lines() never indexes
    // past the widths.
    p_vecCells.resize(m_vecHeaders.size());
    m_vecRows.push_back(std::move(p_vecCells));
}

std::vector<std::string> TextTable::lines() const
{
    std::vector<size_t> vecWidths;
    for (const std::string& strHeader : m_vecHeaders)
        vecWidths.push_back(strHeader.size());
    for (const auto& vecRow : m_vecRows)
        for (size_t i = 0; i < vecRow.size(); ++i)
            vecWidths[i] = std::max(vecWidths[i], vecRow[i].size());

    auto format = [&](const std::vector<std::string>& p_vecCells) {
        std::string strLine;
        for (size_t i = 0; i < p_vecCells.size(); ++i) {
            std::string strPad(vecWidths[i] - p_vecCells[i].size(), ' ');
            bool bLast = i + 1 == p_vecCells.size();
            if (i > 0)
                strLine += "  ";
            if (m_vecAligns[i] == Right)
                strLine += strPad + p_vecCells[i];
            else
                strLine += p_vecCells[i] + (bLast ? "" : strPad);
        }
        // An empty last cell would otherwise leave the separator and earlier padding at the end.
        while (!strLine.empty() && strLine.back() == ' ')
            strLine.pop_back();
        return strLine;
    };
    std::vector<std::string> vecLines = {format(m_vecHeaders)};
    for (const auto& vecRow : m_vecRows)
        vecLines.push_back(format(vecRow));
    return vecLines;
}

void TextTable::print(FILE* p_pOut) const
{
    for (const std::string& strLine : lines())
        fprintf(p_pOut, "%s\n", strLine.c_str());
}

}  // namespace vtsim
