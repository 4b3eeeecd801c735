#include "LibraryConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "SimError.h"

namespace vtsim {

LibraryConsole* LibraryConsole::s_pInstance = nullptr;

LibraryConsole::LibraryConsole() : m_vecRing(kKeptBytes)
{
    fflush(stdout);
    int nTerminal = dup(STDOUT_FILENO);
    if (nTerminal < 0)
        throw SimError(std::string("cannot keep standard output: ") + strerror(errno));
    fcntl(nTerminal, F_SETFD, FD_CLOEXEC);
    m_bTty = isatty(nTerminal) == 1;
    m_pTerminal = fdopen(nTerminal, "w");
    int nPipe[2] = {-1, -1};
    if (m_pTerminal == nullptr || pipe2(nPipe, O_CLOEXEC) != 0)
        throw SimError(std::string("cannot capture the library's output: ") + strerror(errno));
    m_nStop = eventfd(0, EFD_CLOEXEC);
    if (m_nStop < 0) {
        close(nPipe[0]);
        close(nPipe[1]);
        throw SimError(std::string("cannot capture the library's output: ") + strerror(errno));
    }
    m_nPipe = nPipe[0];
    fcntl(m_nPipe, F_SETFL, O_NONBLOCK);
    // Room for a burst of prints while the reader is busy; the system may
    // give less, which only makes a printing thread wait a moment.
    fcntl(nPipe[1], F_SETPIPE_SZ, 1 << 20);
    // The library's prints go into the pipe, line by line as they are made.
    dup2(nPipe[1], STDOUT_FILENO);
    close(nPipe[1]);
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    m_objReader = std::thread([this] { read(); });
    s_pInstance = this;
    struct sigaction stAction {};
    stAction.sa_handler = &LibraryConsole::onAbort;
    sigemptyset(&stAction.sa_mask);
    stAction.sa_flags = SA_RESETHAND;
    sigaction(SIGABRT, &stAction, nullptr);
}

LibraryConsole::~LibraryConsole()
{
    signal(SIGABRT, SIG_DFL);
    s_pInstance = nullptr;
    fflush(stdout);
    fflush(m_pTerminal);
    // Descriptor 1 is the terminal again; the pipe's writing end is gone.
    dup2(fileno(m_pTerminal), STDOUT_FILENO);
    uint64_t nOne = 1;
    if (write(m_nStop, &nOne, sizeof(nOne)) < 0) {
        // The reader ends at the pipe's end all the same.
    }
    m_objReader.join();
    fclose(m_pTerminal);
    close(m_nPipe);
    close(m_nStop);
}

void LibraryConsole::read()
{
    for (;;) {
        pollfd vecWait[2] = {{m_nPipe, POLLIN, 0}, {m_nStop, POLLIN, 0}};
        if (poll(vecWait, 2, -1) < 0 && errno != EINTR)
            return;
        if (vecWait[1].revents != 0)
            return;
        bool bOpen = true;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            bOpen = drain();
        }
        m_objPrinted.publish();
        if (!bOpen)
            return;
    }
}

bool LibraryConsole::drain()
{
    char szBuffer[16384];
    for (;;) {
        ssize_t nRead = ::read(m_nPipe, szBuffer, sizeof(szBuffer));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (nRead == 0)
            return false;
        keep(szBuffer, static_cast<size_t>(nRead));
    }
}

void LibraryConsole::keep(const char* p_pText, size_t p_nSize)
{
    m_nRead += p_nSize;
    size_t nRing = m_vecRing.size();
    for (size_t i = 0; i < p_nSize; ++i) {
        size_t nKept = m_nKept.load(std::memory_order_relaxed);
        if (nKept == nRing) {
            // Full: the oldest line goes, so that what is taken begins with a line.
            size_t nGone = 0;
            while (nGone < nKept && m_vecRing[(m_nStart + nGone) % nRing] != '\n')
                ++nGone;
            nGone = std::min(nGone + 1, nKept);
            m_nStart = (m_nStart + nGone) % nRing;
            nKept -= nGone;
            m_nDropped += nGone;
        }
        m_vecRing[(m_nStart + nKept) % nRing] = p_pText[i];
        m_nKept.store(nKept + 1, std::memory_order_relaxed);
    }
}

std::string LibraryConsole::take(uint64_t* p_pDropped)
{
    fflush(stdout);
    std::string strText;
    bool bRead = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // What was printed before this call is in the pipe or the ring.
        uint64_t nBefore = m_nRead;
        drain();
        bRead = m_nRead != nBefore;
        size_t nKept = m_nKept.load(std::memory_order_relaxed);
        strText.reserve(nKept);
        size_t nFirst = std::min(nKept, m_vecRing.size() - m_nStart);
        strText.append(m_vecRing.data() + m_nStart, nFirst);
        strText.append(m_vecRing.data(), nKept - nFirst);
        m_nStart = 0;
        m_nKept.store(0, std::memory_order_relaxed);
        if (p_pDropped != nullptr)
            *p_pDropped = m_nDropped;
        m_nDropped = 0;
    }
    // Prints this call took from the pipe before the reader saw them are
    // told all the same.
    if (bRead)
        m_objPrinted.publish();
    return strText;
}

// Runs on whichever thread the library's assertion ended; only calls that
// are safe in a signal handler. What the ring holds untaken, then what is
// still in the pipe.
void LibraryConsole::onAbort(int)
{
    LibraryConsole* pConsole = s_pInstance;
    if (pConsole == nullptr)
        return;
    int nTerminal = fileno(pConsole->m_pTerminal);
    const char szHead[] = "vtsim: aborted; the sensor library printed last:\n";
    if (write(nTerminal, szHead, sizeof(szHead) - 1) < 0)
        return;
    size_t nRing = pConsole->m_vecRing.size();
    size_t nKept = std::min(pConsole->m_nKept.load(std::memory_order_relaxed), nRing);
    size_t nStart = pConsole->m_nStart % nRing;
    size_t nFirst = std::min(nKept, nRing - nStart);
    if (write(nTerminal, pConsole->m_vecRing.data() + nStart, nFirst) < 0 ||
        write(nTerminal, pConsole->m_vecRing.data(), nKept - nFirst) < 0)
        return;
    char szBuffer[4096];
    for (;;) {
        ssize_t nRead = ::read(pConsole->m_nPipe, szBuffer, sizeof(szBuffer));
        if (nRead <= 0 || write(nTerminal, szBuffer, static_cast<size_t>(nRead)) < 0)
            break;
    }
}

std::string LibraryConsole::plain(const std::string& p_strText)
{
    std::string strResult;
    for (size_t i = 0; i < p_strText.size(); ++i) {
        if (p_strText[i] != '\033') {
            strResult += p_strText[i];
            continue;
        }
        // ESC [ digits ; ... m
        size_t j = i + 1;
        if (j < p_strText.size() && p_strText[j] == '[') {
            ++j;
            while (j < p_strText.size() &&
                   (isdigit(static_cast<unsigned char>(p_strText[j])) || p_strText[j] == ';'))
                ++j;
            // Only a complete sequence is dropped: ESC[31mred becomes "red". For anything else the
            // ESC is kept and the scan goes on right after it, so no text is lost.
            if (j < p_strText.size() && p_strText[j] == 'm') {
                i = j;
                continue;
            }
        }
        strResult += p_strText[i];
    }
    return strResult;
}

bool LibraryConsole::holdsReport(const std::string& p_strText)
{
    for (const char* pszTag : {"[sensor assert]", "[sensor warn]", "[sensor err]"})
        if (p_strText.find(pszTag) != std::string::npos)
            return true;
    return false;
}

std::string DeviceConsole::take()
{
    if (!m_pConsole)
        return std::string();
    uint64_t nDropped = 0;
    std::string strText = m_pConsole->take(&nDropped);
    if (nDropped == 0)
        return strText;
    return "(" + std::to_string(nDropped) +
           " bytes of the library's prints before these were dropped: " + "nobody took them in time)\n" +
           strText;
}

FILE* DeviceConsole::terminal() const { return m_pConsole ? m_pConsole->terminal() : stdout; }

bool DeviceConsole::terminalIsTty() const
{
    return m_pConsole ? m_pConsole->terminalIsTty() : isatty(1) == 1;
}

}  // namespace vtsim
