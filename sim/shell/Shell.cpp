#include "Shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <readline/history.h>
#include <readline/readline.h>

#include "CommandLine.h"
#include "TextParse.h"

namespace vtsim {

namespace {

std::atomic<bool> g_bInterrupted{false};

// The history file keeps the newest lines only.
constexpr int kHistoryLines = 1000;

void onInterrupt(int) { g_bInterrupted = true; }

void report(Session& p_objSession, const std::string& p_strWhere, const std::string& p_strMessage,
            bool p_bExpectation = false)
{
    fflush(p_objSession.device().console().terminal());
    // Whatever of the input a message holds, it stays one line on the
    // terminal: a control byte that slipped in unquoted is shown escaped. An
    // expectation reads as a compiler's error: "file:line: expected ..., got ...".
    fprintf(stderr, "%s%s\n", p_bExpectation ? "" : runline::kProgram,
            escapeControls(p_strWhere + p_strMessage).c_str());
    fflush(stderr);
}

bool isExpectation(const SimError& p_objError)
{
    return dynamic_cast<const ExpectationFailed*>(&p_objError) != nullptr;
}

// Runs the commands of one line; false (after the report) at the first
// that fails.
bool runLine(Session& p_objSession, const std::string& p_strLine, const std::string& p_strWhere,
             bool p_bNumber)
{
    std::vector<std::vector<std::string>> vecCommands;
    try {
        vecCommands = splitLine(p_strLine);
    } catch (const SimError& e) {
        report(p_objSession, p_strWhere, e.what());
        return false;
    }
    for (size_t i = 0; i < vecCommands.size(); ++i) {
        std::string strWhere = p_strWhere;
        if (p_bNumber)
            strWhere += "command " + std::to_string(i + 1) + ": ";
        try {
            p_objSession.run(vecCommands[i]);
        } catch (const SimError& e) {
            report(p_objSession, strWhere, e.what(), isExpectation(e));
            return false;
        }
        if (p_objSession.quitRequested() || g_bInterrupted)
            return true;
    }
    return true;
}

int endOfRun(Session& p_objSession)
{
    p_objSession.showPending();
    if (!g_bInterrupted)
        return kExitOk;
    report(p_objSession, "", "interrupted");
    return kExitInterrupted;
}

// The interactive shell's state for readline's plain-function callbacks.
Session* g_pSession = nullptr;
bool g_bEnded = false;
bool g_bAtPrompt = false;  // the prompt and the line being typed are on the screen
bool g_bPromptCleared = false;
bool g_bQuitWarned = false;  // the last quit was held back for unsaved changes
std::string g_strHistory;

std::vector<std::string> g_vecCandidates;

std::string upper(std::string p_strText)
{
    for (char& c : p_strText)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return p_strText;
}

char* nextCandidate(const char* p_pszText, int p_nState)
{
    static size_t s_nIndex = 0;
    if (p_nState == 0)
        s_nIndex = 0;
    std::string strPrefix = upper(p_pszText);
    while (s_nIndex < g_vecCandidates.size()) {
        const std::string& strCandidate = g_vecCandidates[s_nIndex++];
        if (upper(strCandidate).compare(0, strPrefix.size(), strPrefix) == 0)
            return strdup(strCandidate.c_str());
    }
    return nullptr;
}

// The key a word names, by number or name; null for none.
const KeyInfo* keyNamed(const std::string& p_strWord)
{
    int64_t nKey = 0;
    if (parseInteger(p_strWord, 0, UINT32_MAX, nKey))
        return g_pSession->keys().byKey(static_cast<u32>(nKey));
    return g_pSession->keys().byName(p_strWord);
}

// What may stand at the word being completed: command names first, then
// what the command's row says, and a key's choice names after the key.
std::vector<std::string> candidatesFor(const std::vector<std::string>& p_vecBefore)
{
    if (p_vecBefore.empty())
        return commandNames();
    const Command* pCommand = findCommand(p_vecBefore[0]);
    if (pCommand == nullptr)
        return {};
    std::vector<std::string> vecArgs;
    for (size_t i = 1; i < p_vecBefore.size(); ++i)
        if (p_vecBefore[i][0] != '-')
            vecArgs.push_back(p_vecBefore[i]);
    std::vector<std::string> vecResult;
    switch (pCommand->eComplete) {
    case Complete::Commands: return vecArgs.empty() ? commandNames() : vecResult;
    case Complete::Words: {
        if (!vecArgs.empty())
            return vecResult;
        std::string strWords = pCommand->pszWords;
        size_t nStart = 0;
        while (nStart < strWords.size()) {
            size_t nEnd = std::min(strWords.find(' ', nStart), strWords.size());
            vecResult.push_back(strWords.substr(nStart, nEnd - nStart));
            nStart = nEnd + 1;
        }
        return vecResult;
    }
    case Complete::Keys: {
        const KeyInfo* pKey = vecArgs.size() == 1 ? keyNamed(vecArgs[0]) : nullptr;
        if (pKey != nullptr && std::string(pCommand->pszName) == "set") {
            for (const StyleItem& stItem : pKey->items)
                vecResult.push_back(stItem.strName);
            return vecResult;
        }
        return g_pSession->keys().names();
    }
    case Complete::Nothing: return vecResult;
    }
    return vecResult;
}

char** completeWord(const char* p_pszText, int p_nStart, int)
{
    rl_attempted_completion_over = 1;
    std::string strBefore(rl_line_buffer, static_cast<size_t>(p_nStart));
    size_t nSemicolon = strBefore.rfind(';');
    if (nSemicolon != std::string::npos)
        strBefore = strBefore.substr(nSemicolon + 1);
    std::vector<std::vector<std::string>> vecCommands;
    try {
        vecCommands = splitLine(strBefore);
    } catch (const SimError&) {
        return nullptr;
    }
    g_vecCandidates = candidatesFor(vecCommands.empty() ? std::vector<std::string>() : vecCommands.back());
    return rl_completion_matches(p_pszText, nextCandidate);
}

// True when the shell may end: the current scheme holds no unsaved
// changes, or the person was told so at the quit before (with nothing run
// in between).
bool mayQuit()
{
    if (g_bQuitWarned)
        return true;
    std::vector<u32> vecKeys;
    try {
        vecKeys = g_pSession->device().schemes().unsavedKeys();
    } catch (const SimError&) {
        return true;
    }
    if (vecKeys.empty())
        return true;
    std::string strKeys;
    for (size_t i = 0; i < vecKeys.size() && i < 3; ++i)
        strKeys += (i == 0 ? "" : ", ") + g_pSession->keys().label(vecKeys[i]);
    if (vecKeys.size() > 3)
        strKeys += " and " + std::to_string(vecKeys.size() - 3) + " more";
    g_pSession->line("vtsim: scheme " + std::to_string(g_pSession->device().core().scheme()) +
                     " has unsaved changes (" + strKeys +
                     "): flush saves them; quit again to leave without them");
    g_bQuitWarned = true;
    return false;
}

void onLine(char* p_pszLine)
{
    if (p_pszLine == nullptr) {
        fputs("\n", g_pSession->device().console().terminal());
        g_bAtPrompt = false;
        g_bEnded = mayQuit();
        g_bAtPrompt = true;
        if (g_bEnded)
            rl_callback_handler_remove();
        return;
    }
    std::string strLine = p_pszLine;
    free(p_pszLine);
    if (strLine.find_first_not_of(" \t") != std::string::npos) {
        add_history(strLine.c_str());
        if (!g_strHistory.empty())
            append_history(1, g_strHistory.c_str());
    }
    g_bInterrupted = false;
    g_bAtPrompt = false;
    bool bWarned = g_bQuitWarned;
    runLine(*g_pSession, strLine, "", false);
    g_bInterrupted = false;
    g_bAtPrompt = true;
    g_bEnded = g_pSession->quitRequested();
    if (g_bEnded && !mayQuit()) {
        g_pSession->cancelQuit();
        g_bEnded = false;
    }
    // The warning holds for the quit right after it only.
    if (!g_bEnded && bWarned)
        g_bQuitWarned = false;
    // No prompt after the last command.
    if (g_bEnded)
        rl_callback_handler_remove();
}

// Prints that come between commands must not run into the prompt and the
// line being typed: the line is taken off the screen before, put back after.
void guardPrompt(bool p_bBefore)
{
    if (p_bBefore && g_bAtPrompt && !g_bPromptCleared) {
        rl_clear_visible_line();
        g_bPromptCleared = true;
    }
}

}  // namespace

void catchInterrupts()
{
    struct sigaction stAction {};
    stAction.sa_handler = onInterrupt;
    sigemptyset(&stAction.sa_mask);
    sigaction(SIGINT, &stAction, nullptr);
}

bool interruptRequested() { return g_bInterrupted; }

void clearInterrupt() { g_bInterrupted = false; }

int runScript(Session& p_objSession, std::istream& p_objIn, const std::string& p_strName)
{
    std::string strLine;
    for (int nLine = 1; std::getline(p_objIn, strLine); ++nLine) {
        // Some editors begin a UTF-8 file with a byte-order mark; it is no
        // part of the first command.
        if (nLine == 1 && strLine.compare(0, 3, "\xEF\xBB\xBF") == 0)
            strLine.erase(0, 3);
        std::string strWhere = p_strName + ":" + std::to_string(nLine) + ": ";
        // A NUL would cut the line short wherever it is passed on as a C text.
        size_t nNul = strLine.find('\0');
        if (nNul != std::string::npos) {
            report(p_objSession, strWhere, "a NUL byte at column " + std::to_string(nNul + 1));
            return kExitFailed;
        }
        if (!runLine(p_objSession, strLine, strWhere, false))
            return g_bInterrupted ? kExitInterrupted : kExitFailed;
        if (p_objSession.quitRequested() || g_bInterrupted)
            break;
    }
    return endOfRun(p_objSession);
}

int runCommands(Session& p_objSession, const std::string& p_strText)
{
    if (!runLine(p_objSession, p_strText, "-c ", true))
        return g_bInterrupted ? kExitInterrupted : kExitFailed;
    return endOfRun(p_objSession);
}

int runWords(Session& p_objSession, const std::vector<std::string>& p_vecWords)
{
    try {
        p_objSession.run(p_vecWords);
    } catch (const SimError& e) {
        report(p_objSession, "", e.what(), isExpectation(e));
        return g_bInterrupted ? kExitInterrupted : kExitFailed;
    }
    return endOfRun(p_objSession);
}

int runInteractive(Session& p_objSession, const std::string& p_strHistory)
{
    g_pSession = &p_objSession;
    g_strHistory = p_strHistory;
    if (!g_strHistory.empty()) {
        // append_history needs the file to be there.
        int nFd = open(g_strHistory.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (nFd >= 0)
            close(nFd);
        read_history(g_strHistory.c_str());
    }
    rl_readline_name = "vtsim";
    rl_instream = stdin;
    rl_outstream = p_objSession.device().console().terminal();
    rl_catch_signals = 0;
    rl_attempted_completion_function = completeWord;
    rl_basic_word_break_characters = const_cast<char*>(" \t;\"");
    // KEY_ and IDS_ names are capitals; people need not type them so.
    rl_variable_bind("completion-ignore-case", "on");
    p_objSession.setPrintGuard(guardPrompt);
    rl_callback_handler_install("vtsim> ", onLine);
    g_bAtPrompt = true;
    while (!g_bEnded) {
        pollfd stInput{STDIN_FILENO, POLLIN, 0};
        int nReady = poll(&stInput, 1, 50);
        if (g_bInterrupted) {
            g_bInterrupted = false;
            rl_replace_line("", 0);
            rl_crlf();
            rl_on_new_line();
            rl_redisplay();
            continue;
        }
        if (nReady > 0) {
            rl_callback_read_char();
            continue;
        }
        g_bPromptCleared = false;
        p_objSession.showPending();
        if (g_bPromptCleared) {
            rl_on_new_line();
            rl_redisplay();
        }
    }
    g_bAtPrompt = false;
    if (!g_strHistory.empty())
        history_truncate_file(g_strHistory.c_str(), kHistoryLines);
    p_objSession.setPrintGuard(nullptr);
    g_bPromptCleared = false;
    p_objSession.showPending();
    return kExitOk;
}

}  // namespace vtsim
