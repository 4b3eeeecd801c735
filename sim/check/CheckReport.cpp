/*
 * Gathers findings and turns them into sorted text lines. error() and warning() both go through
 * add(), which drops exact repeats and gives the finding's file a rank in m_vecFiles; lines()
 * sorts by that rank, then by line and column. Where the listing order of files matters,
 * noteFile() has to be called before the first finding is added.
 */
#include "CheckReport.h"

#include <algorithm>
#include <tuple>

namespace vtsim {

std::string formatPlace(const Where& p_stWhere)
{
    std::string strPlace = p_stWhere.strFile;
    if (p_stWhere.nLine > 0)
        strPlace += ":" + std::to_string(p_stWhere.nLine);
    if (p_stWhere.nLine > 0 && p_stWhere.nColumn > 0)
        strPlace += ":" + std::to_string(p_stWhere.nColumn);
    return strPlace;
}

std::string formatFinding(const Finding& p_stFinding)
{
    std::string strLine = formatPlace(p_stFinding.stWhere);
    strLine += p_stFinding.eSeverity == Severity::Error ? ": error: " : ": warning: ";
    return strLine + p_stFinding.strText;
}

void CheckReport::noteFile(const std::string& p_strFile)
{
    // The first mention fixes a file's rank; a later one does not move it.
    if (std::find(m_vecFiles.begin(), m_vecFiles.end(), p_strFile) == m_vecFiles.end())
        m_vecFiles.push_back(p_strFile);
}

void CheckReport::add(const Where& p_stWhere, Severity p_eSeverity, const std::string& p_strText)
{
    // Severity is compared too, so the same text at one place can stand once as an error and once
    // as a warning.
    for (const Finding& stFinding : m_vecFindings) {
        const Where& stSeen = stFinding.stWhere;
        if (stSeen.strFile == p_stWhere.strFile && stSeen.nLine == p_stWhere.nLine &&
            stSeen.nColumn == p_stWhere.nColumn && stFinding.eSeverity == p_eSeverity &&
            stFinding.strText == p_strText)
            return;
    }
    // Gives fileRank in lines() an entry to find for every finding.
    noteFile(p_stWhere.strFile);
    m_vecFindings.push_back({p_stWhere, p_eSeverity, p_strText});
}

void CheckReport::error(const Where& p_stWhere, const std::string& p_strText)
{
    add(p_stWhere, Severity::Error, p_strText);
}

void CheckReport::warning(const Where& p_stWhere, const std::string& p_strText)
{
    add(p_stWhere, Severity::Warning, p_strText);
}

size_t CheckReport::errors() const
{
    return static_cast<size_t>(
        std::count_if(m_vecFindings.begin(), m_vecFindings.end(),
                      [](const Finding& f) { return f.eSeverity == Severity::Error; }));
}

// Holds as long as Severity has just these two values.
size_t CheckReport::warnings() const { return m_vecFindings.size() - errors(); }

std::vector<std::string> CheckReport::lines() const
{
    auto fileRank = [this](const std::string& p_strFile) {
        return std::find(m_vecFiles.begin(), m_vecFiles.end(), p_strFile) - m_vecFiles.begin();
    };
    std::vector<Finding> vecSorted = m_vecFindings;
    std::stable_sort(vecSorted.begin(), vecSorted.end(), [&](const Finding& a, const Finding& b) {
        return std::make_tuple(fileRank(a.stWhere.strFile), a.stWhere.nLine, a.stWhere.nColumn) <
               std::make_tuple(fileRank(b.stWhere.strFile), b.stWhere.nLine, b.stWhere.nColumn);
    });
    std::vector<std::string> vecLines;
    for (const Finding& stFinding : vecSorted)
        vecLines.push_back(formatFinding(stFinding));
    return vecLines;
}

}  // namespace vtsim
