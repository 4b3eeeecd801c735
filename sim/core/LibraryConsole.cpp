/*
 * Points descriptor 1 at a temporary file while the object lives and keeps a duplicate of the
 * original for the simulator's own output. take() reads the file from where the last call stopped;
 * the abort handler starts at the same offset and so shows only what has not been taken. The
 * destructor puts the original descriptor back.
 */
#include "LibraryConsole.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "SimError.h"

namespace vtsim {

LibraryConsole* LibraryConsole::s_pInstance = nullptr;

LibraryConsole::LibraryConsole()
{
    // Text still buffered belongs to the original output; flushed after the switch it would land
    // in the capture file.
    fflush(stdout);
    int nTerminal = dup(STDOUT_FILENO);
    if (nTerminal < 0)
        throw SimError(std::string("cannot keep standard output: ") + strerror(errno));
    // Programs started later do not inherit this duplicate.
    fcntl(nTerminal, F_SETFD, FD_CLOEXEC);
    m_bTty = isatty(nTerminal) == 1;
    m_pTerminal = fdopen(nTerminal, "w");
    // In the sandbox's private /tmp, removed again at once.
    char szPath[] = "/tmp/vtsim-console.XXXXXX";
    m_nCaptureFd = mkostemp(szPath, O_APPEND | O_CLOEXEC);
    if (m_pTerminal == nullptr || m_nCaptureFd < 0)
        throw SimError(std::string("cannot capture the library's output: ") + strerror(errno));
    // The open descriptor keeps the nameless file alive, and the kernel frees it with the last
    // one, even when the process aborts.
    unlink(szPath);
    // The library's prints land in the file, line by line as they are made.
    dup2(m_nCaptureFd, STDOUT_FILENO);
    // With full buffering, the last prints could still sit in memory at an abort, where the
    // handler, which reads only the file, would not find them.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    // Set before the handler is installed, since onAbort reaches the object only through this
    // pointer.
    s_pInstance = this;
    struct sigaction stAction {};
    stAction.sa_handler = &LibraryConsole::onAbort;
    sigemptyset(&stAction.sa_mask);
    // The handler runs once; when it returns, abort() goes on to end the process by the default
    // action.
    stAction.sa_flags = SA_RESETHAND;
    sigaction(SIGABRT, &stAction, nullptr);
}

LibraryConsole::~LibraryConsole()
{
    signal(SIGABRT, SIG_DFL);
    s_pInstance = nullptr;
    // Has to come before descriptor 1 is put back, or captured text left in the buffer would go to
    // the terminal.
    fflush(stdout);
    fflush(m_pTerminal);
    dup2(fileno(m_pTerminal), STDOUT_FILENO);
    fclose(m_pTerminal);
    close(m_nCaptureFd);
}

std::string LibraryConsole::take()
{
    std::lock_guard<std::mutex> guard(m_takeMutex);
    fflush(stdout);
    std::string strText;
    char szBuffer[8192];
    long long nOffset = m_nTaken.load();
    for (;;) {
        // pread takes its own offset and leaves the file position, which the writers share, alone.
        ssize_t nRead = pread(m_nCaptureFd, szBuffer, sizeof(szBuffer), static_cast<off_t>(nOffset));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        strText.append(szBuffer, static_cast<size_t>(nRead));
        nOffset += nRead;
    }
    m_nTaken.store(nOffset);
    return strText;
}

// Runs on whichever thread the library's assertion ended; only calls that
// are safe in a signal handler.
void LibraryConsole::onAbort(int)
{
    LibraryConsole* pConsole = s_pInstance;
    if (pConsole == nullptr)
        return;
    int nTerminal = fileno(pConsole->m_pTerminal);
    const char szHead[] = "vtsim: aborted; the sensor library printed last:\n";
    if (write(nTerminal, szHead, sizeof(szHead) - 1) < 0)
        return;
    char szBuffer[4096];
    off_t nOffset = static_cast<off_t>(pConsole->m_nTaken.load());
    for (;;) {
        ssize_t nRead = pread(pConsole->m_nCaptureFd, szBuffer, sizeof(szBuffer), nOffset);
        if (nRead <= 0 || write(nTerminal, szBuffer, static_cast<size_t>(nRead)) < 0)
            break;
        nOffset += nRead;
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

}  // namespace vtsim
