// Commands of the shell itself: help, script helpers that wait and watch,
// and the end.

#include <algorithm>
#include <sstream>

#include "Commands.h"
#include "Folders.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// Longer waits are certainly typing mistakes.
constexpr double kLongestWait = 3600;

// The usage column of help, and the width all of help fits.
constexpr size_t kUsageWidth = 26;
constexpr size_t kHelpWidth = 80;

// A help line: where its text begins (after the indent, or after the term
// of a "term  text" line) and the words of that text.
struct HelpLine {
    std::string strPrefix;
    std::vector<std::string> vecWords;
    bool bTerm = false;
};

HelpLine helpLine(const std::string& p_strLine)
{
    HelpLine stLine;
    size_t nText = p_strLine.find_first_not_of(' ');
    if (nText == std::string::npos)
        return stLine;
    size_t nGap = p_strLine.find("  ", nText);
    if (nGap != std::string::npos) {
        nText = p_strLine.find_first_not_of(' ', nGap);
        stLine.bTerm = nText != std::string::npos;
    }
    if (nText == std::string::npos)
        nText = p_strLine.size();
    stLine.strPrefix = p_strLine.substr(0, nText);
    std::istringstream objWords(p_strLine.substr(nText));
    for (std::string strWord; objWords >> strWord;)
        stLine.vecWords.push_back(strWord);
    return stLine;
}

// The help text within p_nWidth columns. Lines that fit stay as written;
// a paragraph with a longer line (lines of one indent, or a "term  text"
// line with the lines indented under its text) is wrapped anew.
std::vector<std::string> fitted(const std::string& p_strHelp, size_t p_nWidth)
{
    std::vector<std::string> vecLines = vt::textLines(p_strHelp);
    std::vector<std::string> vecFitted;
    for (size_t nFirst = 0; nFirst < vecLines.size();) {
        HelpLine stFirst = helpLine(vecLines[nFirst]);
        size_t nEnd = nFirst + 1;
        while (nEnd < vecLines.size()) {
            HelpLine stNext = helpLine(vecLines[nEnd]);
            if (stNext.bTerm || stNext.vecWords.empty() ||
                stNext.strPrefix.size() != stFirst.strPrefix.size() ||
                stNext.strPrefix.find_first_not_of(' ') != std::string::npos)
                break;
            ++nEnd;
        }
        bool bFits = true;
        for (size_t i = nFirst; i < nEnd; ++i)
            bFits = bFits && vecLines[i].size() <= p_nWidth;
        if (bFits || stFirst.vecWords.empty()) {
            vecFitted.insert(vecFitted.end(), vecLines.begin() + static_cast<long>(nFirst),
                             vecLines.begin() + static_cast<long>(nEnd));
            nFirst = nEnd;
            continue;
        }
        std::string strIndent(stFirst.strPrefix.size(), ' ');
        std::string strLine = stFirst.strPrefix;
        bool bEmpty = true;
        for (size_t i = nFirst; i < nEnd; ++i) {
            for (const std::string& strWord : helpLine(vecLines[i]).vecWords) {
                if (!bEmpty && strLine.size() + 1 + strWord.size() > p_nWidth) {
                    vecFitted.push_back(strLine);
                    strLine = strIndent;
                    bEmpty = true;
                }
                strLine += (bEmpty ? "" : " ") + strWord;
                bEmpty = false;
            }
        }
        vecFitted.push_back(strLine);
        nFirst = nEnd;
    }
    return vecFitted;
}

}  // namespace

namespace cmd {

void echo(Session& p_objSession, Args& p_objArgs)
{
    std::string strLine;
    for (const std::string& strWord : p_objArgs.from(0))
        strLine += (strLine.empty() ? "" : " ") + strWord;
    p_objSession.line(strLine);
}

// sleep and watch: a script's pause and a person's look are the same wait.
void showEventsFor(Session& p_objSession, Args& p_objArgs)
{
    double dSeconds = requireDecimal(p_objArgs.at(0, "SECONDS"), kLongestWait, "SECONDS");
    p_objArgs.atMost(1);
    p_objSession.pump(dSeconds);
}

void wait(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    double dSeconds =
        p_objArgs.has(0) ? requireDecimal(p_objArgs.at(0, "SECONDS"), kLongestWait, "SECONDS") : 10;
    bool bSwitched = p_objSession.pump(
        dSeconds, [](const SimEvent& p_stEvent) { return p_stEvent.eKind == SimEvent::Switch; });
    if (!bSwitched)
        p_objArgs.fail("no scheme switch within " +
                       (p_objArgs.has(0) ? shown(p_objArgs.at(0, "SECONDS")) : "10") + " s");
}

void help(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    if (p_objArgs.has(0)) {
        const std::string& strName = p_objArgs.at(0, "COMMAND");
        const Command* pCommand = findCommand(strName);
        if (pCommand == nullptr) {
            std::string strNearest = nearestWord(strName, commandNames());
            p_objArgs.fail("no command " + quoted(strName) +
                           (strNearest.empty() ? std::string() : " (did you mean " + strNearest + "?)"));
        }
        p_objSession.line(std::string("usage: ") + pCommand->pszUsage);
        p_objSession.line(std::string("  ") + pCommand->pszSummary);
        if (*pCommand->pszHelp != '\0')
            for (const std::string& strLine : fitted(pCommand->pszHelp, kHelpWidth - 2))
                p_objSession.line("  " + strLine);
        return;
    }
    p_objSession.line("Commands (help COMMAND shows one; KEY is a key number or a KEY_ name):");
    // Groups in the order they first appear, each with all of its rows.
    std::vector<std::string> vecGroups;
    for (const Command& stCommand : commandTable())
        if (std::find(vecGroups.begin(), vecGroups.end(), stCommand.pszGroup) == vecGroups.end())
            vecGroups.push_back(stCommand.pszGroup);
    for (const std::string& strGroup : vecGroups) {
        p_objSession.line(strGroup);
        for (const Command& stCommand : commandTable()) {
            if (strGroup != stCommand.pszGroup)
                continue;
            // The summaries stand in one column; a usage too long for the
            // one before it has a line of its own, so that all fits 80.
            std::string strUsage = stCommand.pszUsage;
            if (strUsage.size() > kUsageWidth) {
                p_objSession.line("  " + strUsage);
                strUsage.clear();
            }
            p_objSession.line("  " + strUsage + std::string(kUsageWidth + 2 - strUsage.size(), ' ') +
                              stCommand.pszSummary);
        }
    }
}

void quit(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    p_objSession.requestQuit();
}

}  // namespace cmd

}  // namespace vtsim
