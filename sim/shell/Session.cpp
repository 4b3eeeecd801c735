/*
 * Runs one command at a time on the simulated device and keeps its output in order with what the
 * device did meanwhile. run() finds the command, hands its remaining words to its function as
 * Args, and tells the observer before and after. Library text and events are taken from the device
 * by showPending() and showEvents(), then written by emit(), which calls the print guard around
 * each write. The pump functions do the same repeatedly while time passes, until a caller's test
 * accepts an event.
 */
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <thread>

#include "Commands.h"
#include "TextParse.h"

namespace vtsim {

Args::Args(const Command& p_stCommand, std::vector<std::string> p_vecWords)
    : m_stCommand(p_stCommand), m_vecWords(std::move(p_vecWords))
{
}

// Takes out the first match only, which moves the later words down: after flag("-x") on "a -x b",
// at(1) is "b". Flags are therefore asked for before positions are read, and a repeated flag stays
// behind as an ordinary word.
bool Args::flag(const char* p_pszFlag)
{
    for (auto it = m_vecWords.begin(); it != m_vecWords.end(); ++it) {
        if (*it == p_pszFlag) {
            m_vecWords.erase(it);
            return true;
        }
    }
    return false;
}

// The reference points into the word list, so a later flag() that removes a word can invalidate
// it.
const std::string& Args::at(size_t p_nIndex, const char* p_pszWhat) const
{
    if (p_nIndex >= m_vecWords.size())
        throw ScriptMistake(std::string("missing ") + p_pszWhat + " (usage: " + m_stCommand.pszUsage + ")");
    return m_vecWords[p_nIndex];
}

void Args::atMost(size_t p_nCount) const
{
    // The allowed count is also the index of the first word too many: atMost(1) on two words names
    // the word at index 1.
    if (m_vecWords.size() > p_nCount)
        throw ScriptMistake("unexpected " + quoted(m_vecWords[p_nCount]) +
                            " (usage: " + m_stCommand.pszUsage + ")");
}

std::vector<std::string> Args::from(size_t p_nIndex) const
{
    if (p_nIndex >= m_vecWords.size())
        return {};
    return std::vector<std::string>(m_vecWords.begin() + static_cast<long>(p_nIndex), m_vecWords.end());
}

void Args::fail(const std::string& p_strMessage) const { throw SimError(p_strMessage); }

namespace {

// The error again with a message that says where it came from; its kind
// stays, so that an expect-error one level up can tell it.
[[noreturn]] void rethrowAs(const SimError& p_objError, const std::string& p_strMessage)
{
    // Throwing p_objError itself would copy it as a plain SimError, hence one test per kind. A
    // kind without a branch here loses its type, so a new one needs its own.
    if (dynamic_cast<const ExpectationFailed*>(&p_objError) != nullptr)
        throw ExpectationFailed(p_strMessage);
    if (dynamic_cast<const ScriptMistake*>(&p_objError) != nullptr)
        throw ScriptMistake(p_strMessage);
    if (dynamic_cast<const ValueRefused*>(&p_objError) != nullptr)
        throw ValueRefused(p_strMessage);
    if (dynamic_cast<const UnknownKey*>(&p_objError) != nullptr)
        throw UnknownKey(p_strMessage);
    throw SimError(p_strMessage);
}

}  // namespace

Session::Session(SimDevice& p_objDevice, FILE* p_pOut, bool p_bTty)
    : m_objDevice(p_objDevice), m_pOut(p_pOut), m_bTty(p_bTty)
{
}

void Session::run(const std::vector<std::string>& p_vecWords)
{
    if (p_vecWords.empty())
        return;
    const Command* pCommand = findCommand(p_vecWords[0]);
    if (pCommand == nullptr) {
        // Thrown before any state changes: an unknown command leaves the switch counts and the
        // kept library text alone, and the observer hears nothing of it.
        std::string strNearest = nearestWord(p_vecWords[0], commandNames());
        throw ScriptMistake(
            "unknown command " + quoted(p_vecWords[0]) +
            (strNearest.empty() ? " (help lists them)" : " (did you mean " + strNearest + "?)"));
    }
    Args objArgs(*pCommand, std::vector<std::string>(p_vecWords.begin() + 1, p_vecWords.end()));
    // Must come before m_bInCommand is set and the counts are taken, so that prints and switches
    // from between two commands are not put down to the new one.
    showPending();
    // The counts move along by one command: with 5 switches when the last command began and 7 now,
    // BeforeLast becomes 5 and BeforeThis 7.
    m_nSwitchesBeforeLast = m_nSwitchesBeforeThis;
    m_nSwitchesBeforeThis = m_nSwitches;
    m_strCommandLibrary.clear();
    m_nCommandDropped = 0;
    m_bInCommand = true;
    // console last shows the command before it, so it keeps what that printed.
    bool bKeepsLast = pCommand->pfnRun == cmd::console;
    if (m_pObserver != nullptr)
        m_pObserver->before(p_vecWords);
    // Whatever the command did, a page open on the device learns it at once.
    struct Told {
        // A destructor does it because run() is left both by returning and by the rethrow below.
        SimDevice& objDevice;
        ~Told() { objDevice.changes().publish(); }
    } stTold{m_objDevice};
    try {
        pCommand->pfnRun(*this, objArgs);
    } catch (const SimError& e) {
        // Still inside the command, so that what the library printed before the failure is added
        // to the command's text before that text is kept.
        showPending();
        m_bInCommand = false;
        if (!bKeepsLast)
            keepLastLibrary();
        // An expectation's message is the whole story: "expected ..., got ...".
        bool bExpectation = dynamic_cast<const ExpectationFailed*>(&e) != nullptr;
        std::string strMessage = bExpectation ? e.what() : std::string(pCommand->pszName) + ": " + e.what();
        if (m_pObserver != nullptr)
            m_pObserver->after(strMessage);
        rethrowAs(e, strMessage);
    }
    showPending();
    m_bInCommand = false;
    if (!bKeepsLast)
        keepLastLibrary();
    if (m_pObserver != nullptr)
        m_pObserver->after("");
}

void Session::keepLastLibrary()
{
    m_strLastLibrary = m_strCommandLibrary;
    if (m_nCommandDropped != 0)
        m_strLastLibrary.insert(0, "(the first " + std::to_string(m_nCommandDropped) +
                                       " bytes of what the library printed are not kept)\n");
}

void Session::print(const char* p_pszFormat, ...)
{
    va_list args;
    va_start(args, p_pszFormat);
    char szLine[1024];
    // Longer text is cut at 1023 characters; line() has no such limit.
    vsnprintf(szLine, sizeof(szLine), p_pszFormat, args);
    va_end(args);
    line(szLine);
}

void Session::line(const std::string& p_strLine) { raw(p_strLine + "\n"); }

void Session::table(const TextTable& p_objTable)
{
    std::string strText;
    for (const std::string& strLine : p_objTable.lines())
        strText += strLine + "\n";
    // Written in one piece, so that no event line can land between two rows.
    raw(strText);
}

void Session::raw(const std::string& p_strText)
{
    // What happened during a command is shown before what the command says.
    if (m_bInCommand)
        showPending();
    emit(p_strText);
}

void Session::emit(const std::string& p_strText)
{
    // Nothing to print must not reach the guard, which would take the prompt off the screen for no
    // reason.
    if (p_strText.empty())
        return;
    if (m_fnGuard)
        m_fnGuard(true);
    fputs(p_strText.c_str(), m_pOut);
    fflush(m_pOut);
    if (m_fnGuard)
        m_fnGuard(false);
}

std::string Session::schemeName(int p_nScheme) const
{
    // The sign is tested first because a negative number would turn into a large u32 in the cast.
    if (p_nScheme >= 0 && static_cast<u32>(p_nScheme) == m_objDevice.core().schemeSum())
        return std::to_string(p_nScheme) + " (factory default)";
    return std::to_string(p_nScheme);
}

std::string Session::describe(const SimEvent& p_stEvent) const
{
    if (p_stEvent.eKind == SimEvent::Switch)
        return "[scheme] " + schemeName(p_stEvent.nFrom) + " -> " + schemeName(p_stEvent.nTo) +
               " at device time " + formatClock(p_stEvent.stTime);
    // The event carries a command number, not a key number; label() and formatValue() need the key
    // it belongs to. A command without a key is shown by its number, and its value is formatted
    // with key 0.
    const KeyInfo* pKey = keys().byIspCmd(static_cast<u32>(p_stEvent.nKey));
    std::string strWhat =
        pKey != nullptr ? keys().label(pKey->nKey) : "command " + std::to_string(p_stEvent.nKey);
    u32 nKey = pKey != nullptr ? pKey->nKey : 0;
    return "[video] " + strWhat + " = " + keys().formatValue(nKey, p_stEvent.nValue);
}

void Session::showLibrary(const std::string& p_strText)
{
    if (m_bInCommand) {
        // A command that runs for days (serve) keeps the newest of it only.
        m_strCommandLibrary += p_strText;
        if (m_strCommandLibrary.size() > LibraryConsole::kKeptBytes) {
            size_t nCut =
                m_strCommandLibrary.find('\n', m_strCommandLibrary.size() - LibraryConsole::kKeptBytes);
            // The cut falls after a line end, so the kept text begins with a whole line. If the
            // limit were 100 bytes and 130 were held, the search would start at 30; a line end at
            // 42 drops 43 bytes and keeps 87. Without a line end in that tail everything goes.
            nCut = nCut == std::string::npos ? m_strCommandLibrary.size() : nCut + 1;
            m_nCommandDropped += nCut;
            m_strCommandLibrary.erase(0, nCut);
        }
    }
    // The console mode decides only what is shown; the command's copy above is kept in any mode.
    bool bShow = m_eConsole == ConsoleMode::On ||
                 (m_eConsole == ConsoleMode::Reports && LibraryConsole::holdsReport(p_strText));
    if (!bShow || p_strText.empty())
        return;
    std::string strText = m_bTty ? p_strText : LibraryConsole::plain(p_strText);
    std::string strOut;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        // A colour reset after the last line end is no line of its own.
        if (!LibraryConsole::plain(strLine).empty())
            strOut += "[lib] " + strLine + "\n";
        nStart = nEnd + 1;
    }
    emit(strOut);
}

// Prints through emit(), not raw(): during a command raw() calls this method first, and the two
// would call each other without end.
void Session::showPending()
{
    // The library's prints first: they were made while the events happened
    // or before, never after.
    showLibrary(m_objDevice.console().take());
    std::string strText;
    for (const SimEvent& stEvent : m_objDevice.events().take()) {
        strText += describe(stEvent) + "\n";
        m_nSwitches += stEvent.eKind == SimEvent::Switch ? 1 : 0;
    }
    emit(strText);
}

bool Session::showEvents(const std::function<bool(const SimEvent&)>& p_fnStop)
{
    showLibrary(m_objDevice.console().take());
    bool bStop = false;
    std::string strText;
    for (const SimEvent& stEvent : m_objDevice.events().take()) {
        strText += describe(stEvent) + "\n";
        m_nSwitches += stEvent.eKind == SimEvent::Switch ? 1 : 0;
        // Once an event has matched, p_fnStop is not asked again, but the rest of the batch is
        // still shown and counted, since take() has already removed it from the queue.
        bStop = bStop || (p_fnStop && p_fnStop(stEvent));
    }
    emit(strText);
    return bStop;
}

bool Session::pumpPasses(double p_dSeconds, const std::function<bool(const SimEvent&)>& p_fnStop)
{
    // The passes a camera would make in that time, each one whole: the
    // stepped clock moves on only with them.
    double dPasses = std::floor(p_dSeconds / m_objDevice.clock().passSeconds() + 1e-9);
    // The small addition above keeps rounding from losing a pass: 0.3 s at 0.1 s a pass divides to
    // just under 3 and still makes 3 passes, while 0.25 s makes 2.
    for (double i = 0; i < dPasses; ++i) {
        m_objDevice.core().stepPass();
        if (showEvents(p_fnStop))
            return true;
        if (interruptRequested())
            throw SimError("interrupted");
    }
    // With no whole pass to make, this is the only look at the events.
    return showEvents(p_fnStop);
}

bool Session::pump(double p_dSeconds, const std::function<bool(const SimEvent&)>& p_fnStop)
{
    if (m_objDevice.core().stepped())
        return pumpPasses(p_dSeconds, p_fnStop);
    return showFor(p_dSeconds, p_fnStop);
}

bool Session::showFor(double p_dSeconds, const std::function<bool(const SimEvent&)>& p_fnStop)
{
    auto objEnd =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(p_dSeconds));
    for (;;) {
        // Looked at before the clock, so a wait of zero seconds still checks once, and an event
        // that came during the last sleep counts before the time is up.
        if (showEvents(p_fnStop))
            return true;
        if (interruptRequested())
            throw SimError("interrupted");
        auto objNow = std::chrono::steady_clock::now();
        if (objNow >= objEnd)
            return false;
        std::chrono::steady_clock::duration objPause = std::chrono::milliseconds(10);
        // Short sleeps keep events and Ctrl-C from waiting long; the last one is cut to fit, so 25
        // ms is slept as about 10, 10 and 5.
        std::this_thread::sleep_for(std::min(objEnd - objNow, objPause));
    }
}

}  // namespace vtsim
