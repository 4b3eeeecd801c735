#pragma once
// The simulator's commands. The command table (CommandTable.cpp) is data:
// one row per command with its name, usage, help and handler; the shell,
// help and tab completion all read it. Handlers live in Cmd*.cpp by
// family and write their results for people through the Session.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "TextTable.h"

namespace vtsim {

class PageService;
class Session;
struct Command;

// The words after a command's name.
class Args {
public:
    Args(const Command& p_stCommand, std::vector<std::string> p_vecWords);

    // Removes the flag when it is there.
    bool flag(const char* p_pszFlag);
    size_t size() const { return m_vecWords.size(); }
    bool has(size_t p_nIndex) const { return p_nIndex < m_vecWords.size(); }
    // The word, or SimError "missing <what> (usage: ...)".
    const std::string& at(size_t p_nIndex, const char* p_pszWhat) const;
    // SimError "unexpected '<word>' (usage: ...)" beyond p_nCount words.
    void atMost(size_t p_nCount) const;
    std::vector<std::string> from(size_t p_nIndex) const;
    [[noreturn]] void fail(const std::string& p_strMessage) const;

private:
    const Command& m_stCommand;
    std::vector<std::string> m_vecWords;
};

// What completes the words after a command's name.
enum class Complete { Nothing, Keys, Words, Commands };

struct Command {
    const char* pszName;
    const char* pszGroup;
    const char* pszUsage;
    const char* pszSummary;
    const char* pszHelp;
    Complete eComplete;
    const char* pszWords;  // Complete::Words: the words offered, blank-separated
    void (*pfnRun)(Session&, Args&);
};

const std::vector<Command>& commandTable();
const Command* findCommand(const std::string& p_strName);
std::vector<std::string> commandNames();

// True once Ctrl-C was pressed during the present command (Shell.cpp);
// waits end early with SimError "interrupted".
bool interruptRequested();
// Ctrl-C was the expected end of the command (serve), not a stop of the run.
void clearInterrupt();

// What the library's own prints do on the terminal.
enum class ConsoleMode { Off, Reports, On };

// Told where each command begins and ends (a trace of the run).
class CommandObserver {
public:
    virtual ~CommandObserver() = default;
    virtual void before(const std::vector<std::string>& p_vecWords) = 0;
    // p_strError: the message of its failure, empty when it succeeded.
    virtual void after(const std::string& p_strError) = 0;
};

// One run of the shell on the device: output, settings and the events the
// device reports between and during commands.
class Session {
public:
    Session(SimDevice& p_objDevice, FILE* p_pOut, bool p_bTty);

    SimDevice& device() { return m_objDevice; }
    const KeyCatalog& keys() const { return m_objDevice.core().keys(); }

    // Runs one command given as its words; SimError carries "<name>: <why>"
    // (or "unknown command ..." with the nearest name).
    void run(const std::vector<std::string>& p_vecWords);

    void print(const char* p_pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void line(const std::string& p_strLine);
    void table(const TextTable& p_objTable);
    void raw(const std::string& p_strText);

    // Shows the device's events and the library's prints that are pending.
    void showPending();
    // Waits up to p_dSeconds showing events; returns true as soon as
    // p_fnStop is true for one of them.
    bool pump(double p_dSeconds, const std::function<bool(const SimEvent&)>& p_fnStop = nullptr);
    // Shows events as they come for p_dSeconds of this machine's time. Unlike
    // pump it makes no pass on a test device: its clock stands still.
    bool showFor(double p_dSeconds, const std::function<bool(const SimEvent&)>& p_fnStop = nullptr);

    // True when a scheme switch was shown while the command before this one
    // ran: a script's wait after it must not miss it.
    bool switchedDuringLastCommand() const { return m_nSwitchesBeforeThis > m_nSwitchesBeforeLast; }

    std::string describe(const SimEvent& p_stEvent) const;
    // "4 (factory default)" for the default scheme.
    std::string schemeName(int p_nScheme) const;

    ConsoleMode consoleMode() const { return m_eConsole; }
    void setConsoleMode(ConsoleMode p_eMode) { m_eConsole = p_eMode; }
    // What the library printed during the last command, shown or not.
    const std::string& lastLibraryOutput() const { return m_strLastLibrary; }

    bool quitRequested() const { return m_bQuit; }
    void requestQuit() { m_bQuit = true; }
    void cancelQuit() { m_bQuit = false; }

    void setObserver(CommandObserver* p_pObserver) { m_pObserver = p_pObserver; }

    // The settings page beside the shell, which serve opens; null when the
    // program has none.
    PageService* pages() const { return m_pPages; }
    void setPages(PageService* p_pPages) { m_pPages = p_pPages; }

    // Set by the interactive shell: prints must not run into its prompt.
    void setPrintGuard(std::function<void(bool p_bBefore)> p_fnGuard) { m_fnGuard = std::move(p_fnGuard); }

private:
    void showLibrary(const std::string& p_strText);
    // What the library printed during the command, for console last.
    void keepLastLibrary();
    void emit(const std::string& p_strText);
    // Shows what is pending; true when p_fnStop is true for an event of it.
    bool showEvents(const std::function<bool(const SimEvent&)>& p_fnStop);
    // pump on a test device: the passes of the sensor thread p_dSeconds hold.
    bool pumpPasses(double p_dSeconds, const std::function<bool(const SimEvent&)>& p_fnStop);

    SimDevice& m_objDevice;
    FILE* m_pOut;
    bool m_bTty;
    ConsoleMode m_eConsole = ConsoleMode::Reports;
    std::string m_strLastLibrary;
    std::string m_strCommandLibrary;  // the newest LibraryConsole::kKeptBytes of it
    size_t m_nCommandDropped = 0;  // the bytes before them
    bool m_bQuit = false;
    bool m_bInCommand = false;  // the library's prints belong to the command running
    // Scheme switches shown so far, and before the present and the last command.
    unsigned m_nSwitches = 0;
    unsigned m_nSwitchesBeforeThis = 0;
    unsigned m_nSwitchesBeforeLast = 0;
    std::function<void(bool)> m_fnGuard;
    CommandObserver* m_pObserver = nullptr;
    PageService* m_pPages = nullptr;
};

// Shared by the handlers: whether a FILTER word list keeps a key (its name
// contains one of them, or its number is one), and records as a table of
// key, name and value.
bool keptByFilters(const KeyCatalog& p_objKeys, u32 p_nKey, const std::vector<std::string>& p_vecFilters);
TextTable recordTable(const KeyCatalog& p_objKeys, const std::vector<KeyVal>& p_vecRecords,
                      const std::vector<std::string>& p_vecFilters);
// "BRIGHT GAIN": words as a message shows them, p_pszBetween apart.
std::string wordList(const std::vector<std::string>& p_vecWords, const char* p_pszBetween = " ");

// The handlers, one per row of the table.
namespace cmd {
void get(Session&, Args&);
void set(Session&, Args&);
void getText(Session&, Args&);
void setText(Session&, Args&);
void all(Session&, Args&);
void restore(Session&, Args&);
void restoreAe(Session&, Args&);
void scheme(Session&, Args&);
void mode(Session&, Args&);
void schemes(Session&, Args&);
void flush(Session&, Args&);
void revert(Session&, Args&);
void reset(Session&, Args&);
void saved(Session&, Args&);
void diff(Session&, Args&);
void style(Session&, Args&);
void lang(Session&, Args&);
void version(Session&, Args&);
void serve(Session&, Args&);
void focus(Session&, Args&);
void zoom(Session&, Args&);
void iris(Session&, Args&);
void ptz(Session&, Args&);
void execStatus(Session&, Args&);
void dayNight(Session&, Args&);
void status(Session&, Args&);
void debug(Session&, Args&);
void assertSwitch(Session&, Args&);
void clock(Session&, Args&);
void isp(Session&, Args&);
void rtcsync(Session&, Args&);
void console(Session&, Args&);
void echo(Session&, Args&);
void showEventsFor(Session&, Args&);  // sleep and watch
void wait(Session&, Args&);
void expect(Session&, Args&);
void expectIsp(Session&, Args&);
void expectSaved(Session&, Args&);
void expectScheme(Session&, Args&);
void expectMode(Session&, Args&);
void expectVideo(Session&, Args&);
void expectRtcsync(Session&, Args&);
void expectError(Session&, Args&);
// CmdFaults.cpp and CmdHost.cpp: faults, the host's own calls and what
// they leave.
void flash(Session&, Args&);
void file(Session&, Args&);
void video(Session&, Args&);
void powerCut(Session&, Args&);
void pass(Session&, Args&);
void errlog(Session&, Args&);
void host(Session&, Args&);
void expectResult(Session&, Args&);
void expectStored(Session&, Args&);
void expectCommand(Session&, Args&);
void expectFile(Session&, Args&);
void expectVersion(Session&, Args&);
void expectErrlog(Session&, Args&);
void help(Session&, Args&);
void quit(Session&, Args&);
}  // namespace cmd

}  // namespace vtsim
