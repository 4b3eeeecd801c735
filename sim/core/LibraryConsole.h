#pragma once
// The sensor library prints its diagnostics on standard output, from the
// host's threads and from its own. The simulator takes standard output
// over so that those prints do not run into its own tables: descriptor 1
// goes to a private file, the simulator writes to the terminal through a
// descriptor of its own, and shows the library's text when it is asked to
// (or when the library reported a failure).
//
// One object per process: it owns descriptor 1 while it lives.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace vtsim {

class LibraryConsole {
public:
    LibraryConsole();
    ~LibraryConsole();
    LibraryConsole(const LibraryConsole&) = delete;
    LibraryConsole& operator=(const LibraryConsole&) = delete;

    // Where the simulator's own output goes: the standard output it started with.
    FILE* terminal() const { return m_pTerminal; }
    bool terminalIsTty() const { return m_bTty; }

    // Everything the library printed since the last call.
    std::string take();

    // The escape sequences of the library's colours removed.
    static std::string plain(const std::string& p_strText);
    // True when the text holds an assertion failure, warning or error report.
    static bool holdsReport(const std::string& p_strText);

private:
    static void onAbort(int p_nSignal);

    FILE* m_pTerminal = nullptr;
    bool m_bTty = false;
    int m_nCaptureFd = -1;
    std::mutex m_takeMutex;  // one taker at a time: each print is taken once
    // How far the captured file has been taken; also read by the abort
    // handler, which shows what the library printed last before it ended
    // the process.
    std::atomic<long long> m_nTaken{0};

    static LibraryConsole* s_pInstance;
};

}  // namespace vtsim
