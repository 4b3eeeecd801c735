#pragma once
// The sensor library prints its diagnostics on standard output, from the
// host's threads and from its own. The simulator takes standard output
// over so that those prints do not run into its own tables: descriptor 1
// becomes a pipe that a thread of the console reads as the library
// writes, the simulator writes to the terminal through a descriptor of its
// own, and shows the library's text when it is asked to (or when the
// library reported a failure).
//
// What is read waits in a ring of the newest kKeptBytes until it is taken;
// older text nobody took is dropped and counted, so a run that serves a
// page for days holds no more than that, in memory or on a disk.
//
// One object per process: it owns descriptor 1 while it lives.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimEvents.h"

namespace vtsim {

class LibraryConsole {
public:
    static constexpr size_t kKeptBytes = 256 * 1024;

    LibraryConsole();
    ~LibraryConsole();
    LibraryConsole(const LibraryConsole&) = delete;
    LibraryConsole& operator=(const LibraryConsole&) = delete;

    // Where the simulator's own output goes: the standard output it started with.
    FILE* terminal() const { return m_pTerminal; }
    bool terminalIsTty() const { return m_bTty; }

    // Everything the library printed since the last call, as far as the
    // ring kept it; p_pDropped, when given, receives how many bytes before
    // it were dropped untaken.
    std::string take(uint64_t* p_pDropped = nullptr);
    // Told whenever the library printed: on the console's thread, or on
    // the thread of a take that found the prints first.
    ChangeSignal& printed() { return m_objPrinted; }

    // The escape sequences of the library's colours removed.
    static std::string plain(const std::string& p_strText);
    // True when the text holds an assertion failure, warning or error report.
    static bool holdsReport(const std::string& p_strText);

private:
    static void onAbort(int p_nSignal);
    void read();
    // Takes what the pipe holds now into the ring; the caller holds m_mutex.
    bool drain();
    void keep(const char* p_pText, size_t p_nSize);

    FILE* m_pTerminal = nullptr;
    bool m_bTty = false;
    int m_nPipe = -1;  // the reading end; descriptor 1 is the writing end
    int m_nStop = -1;  // tells the reader to end
    // Guards the ring and the count; taken by the reader, by take and by
    // drain's callers. The abort handler reads the ring without it.
    std::mutex m_mutex;
    std::vector<char> m_vecRing;
    size_t m_nStart = 0;  // of the oldest byte kept
    std::atomic<size_t> m_nKept{0};
    uint64_t m_nDropped = 0;  // since the last take
    uint64_t m_nRead = 0;  // bytes taken from the pipe, ever
    ChangeSignal m_objPrinted;
    std::thread m_objReader;

    static LibraryConsole* s_pInstance;
};

// The library's prints as the front ends take them: captured by a
// LibraryConsole, or left on standard output, where nothing is taken.
class DeviceConsole {
public:
    explicit DeviceConsole(bool p_bCapture)
        : m_pConsole(p_bCapture ? std::make_unique<LibraryConsole>() : nullptr)
    {
    }

    // What the library printed since the last call (empty without capture),
    // after a line that says how much was dropped untaken, if any was.
    std::string take();
    // Told when the library printed; null without capture.
    ChangeSignal* printed() { return m_pConsole ? &m_pConsole->printed() : nullptr; }
    // The simulator's own output: the terminal, also with capture.
    FILE* terminal() const;
    bool terminalIsTty() const;

private:
    std::unique_ptr<LibraryConsole> m_pConsole;
};

}  // namespace vtsim
