// Commands of the shell itself: help, script helpers that wait and watch,
// and the end.

#include <algorithm>

#include "Commands.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// Longer waits are certainly typing mistakes.
constexpr double kLongestWait = 3600;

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
        p_objArgs.fail("no scheme switch within " + (p_objArgs.has(0) ? p_objArgs.at(0, "SECONDS") : "10") +
                       " s");
}

void help(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    if (p_objArgs.has(0)) {
        const std::string& strName = p_objArgs.at(0, "COMMAND");
        const Command* pCommand = findCommand(strName);
        if (pCommand == nullptr) {
            std::string strNearest = nearestWord(strName, commandNames());
            p_objArgs.fail("no command '" + strName + "'" +
                           (strNearest.empty() ? std::string() : " (did you mean " + strNearest + "?)"));
        }
        p_objSession.line(std::string("usage: ") + pCommand->pszUsage);
        p_objSession.line(std::string("  ") + pCommand->pszSummary);
        if (*pCommand->pszHelp != '\0') {
            std::string strHelp = pCommand->pszHelp;
            size_t nStart = 0;
            while (nStart <= strHelp.size()) {
                size_t nEnd = std::min(strHelp.find('\n', nStart), strHelp.size());
                p_objSession.line("  " + strHelp.substr(nStart, nEnd - nStart));
                nStart = nEnd + 1;
            }
        }
        return;
    }
    size_t nWidth = 0;
    for (const Command& stCommand : commandTable())
        nWidth = std::max(nWidth, std::string(stCommand.pszUsage).size());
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
            std::string strUsage = stCommand.pszUsage;
            p_objSession.line("  " + strUsage + std::string(nWidth + 2 - strUsage.size(), ' ') +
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
