#pragma once
// What the factory file check found, as a compiler reports it: one line per
// finding, "file:line:column: error: text" (line and column where the
// finding has a place in a text file), errors apart from warnings.

#include <cstddef>
#include <string>
#include <vector>

namespace vtsim {

// A place in a file; line and column count from 1, 0 when unknown.
struct Where {
    std::string strFile;
    int nLine = 0;
    int nColumn = 0;
};

enum class Severity { Error, Warning };

struct Finding {
    Where stWhere;
    Severity eSeverity;
    std::string strText;
};

// "Style.xml:12:9", "Style.xml:12" or "Style.xml".
std::string formatPlace(const Where& p_stWhere);
// "Style.xml:12:9: error: text".
std::string formatFinding(const Finding& p_stFinding);

class CheckReport {
public:
    // The files in the order they are read; findings are listed file by
    // file in this order, each file's by line and column.
    void noteFile(const std::string& p_strFile);

    void error(const Where& p_stWhere, const std::string& p_strText);
    void warning(const Where& p_stWhere, const std::string& p_strText);

    size_t errors() const;
    size_t warnings() const;
    // The findings, each once (a rule met twice at one place says it once).
    std::vector<std::string> lines() const;

private:
    void add(const Where& p_stWhere, Severity p_eSeverity, const std::string& p_strText);

    std::vector<std::string> m_vecFiles;
    std::vector<Finding> m_vecFindings;
};

}  // namespace vtsim
