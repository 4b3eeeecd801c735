// The serve command: the settings page the program's page service serves,
// and the device's events shown until Ctrl-C.

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Commands.h"
#include "PageService.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// Serving waits for news without looking again and again: a change of the
// device, a print of the library, or Ctrl-C each wake it through one
// descriptor. The shell's own handler of Ctrl-C still runs first.
std::atomic<int> g_nServeWake{-1};
std::atomic<bool> g_bServeInterrupted{false};
struct sigaction g_stShellInterrupt {};

void wakeServe(int p_nFd)
{
    uint64_t nOne = 1;
    if (write(p_nFd, &nOne, sizeof(nOne)) < 0) {
        // A counter that is full wakes the wait as well.
    }
}

void onServeInterrupt(int p_nSignal)
{
    void (*pfnShell)(int) = g_stShellInterrupt.sa_handler;
    if ((g_stShellInterrupt.sa_flags & SA_SIGINFO) == 0 && pfnShell != SIG_DFL && pfnShell != SIG_IGN)
        pfnShell(p_nSignal);
    g_bServeInterrupted = true;
    int nFd = g_nServeWake;
    if (nFd >= 0)
        wakeServe(nFd);
}

class ServeWait {
public:
    // p_pPrinted: told when the library printed; null without capture.
    ServeWait(ChangeSignal& p_objChanges, ChangeSignal* p_pPrinted)
        : m_objChanges(p_objChanges), m_pPrinted(p_pPrinted), m_nFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_nFd < 0)
            throw SimError(std::string("cannot wait for the device's events: ") + strerror(errno));
        int nFd = m_nFd;
        m_nChanges = m_objChanges.listen([nFd] { wakeServe(nFd); });
        if (m_pPrinted != nullptr)
            m_nPrinted = m_pPrinted->listen([nFd] { wakeServe(nFd); });
        g_bServeInterrupted = false;
        g_nServeWake = m_nFd;
        struct sigaction stAction {};
        stAction.sa_handler = onServeInterrupt;
        sigemptyset(&stAction.sa_mask);
        sigaction(SIGINT, &stAction, &g_stShellInterrupt);
    }
    ~ServeWait()
    {
        sigaction(SIGINT, &g_stShellInterrupt, nullptr);
        g_nServeWake = -1;
        m_objChanges.forget(m_nChanges);
        if (m_pPrinted != nullptr)
            m_pPrinted->forget(m_nPrinted);
        close(m_nFd);
    }
    ServeWait(const ServeWait&) = delete;
    ServeWait& operator=(const ServeWait&) = delete;

    bool interrupted() const { return g_bServeInterrupted || interruptRequested(); }

    // Until something happened since the last wait.
    void wait()
    {
        pollfd stWait{m_nFd, POLLIN, 0};
        while (poll(&stWait, 1, -1) < 0 && errno == EINTR && !interrupted()) {
        }
        uint64_t nCount = 0;
        if (read(m_nFd, &nCount, sizeof(nCount)) < 0) {
            // Woken by the signal alone: nothing to take.
        }
    }

private:
    ChangeSignal& m_objChanges;
    ChangeSignal* m_pPrinted;
    int m_nFd;
    int m_nChanges = 0;
    int m_nPrinted = 0;
};

}  // namespace

void announcePage(Session& p_objSession, const ServedPage& p_objPage)
{
    p_objSession.line("vtsim: settings page at " + p_objPage.url());
}

namespace cmd {

void serve(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    int nPort =
        p_objArgs.has(0) ? static_cast<int>(requireInteger(p_objArgs.at(0, "PORT"), 0, 65535, "PORT")) : 0;
    PageService* pPages = p_objSession.pages();
    if (pPages == nullptr)
        p_objArgs.fail("this program serves no settings page");
    std::unique_ptr<ServedPage> pOwn;
    const ServedPage* pPage = pPages->runPage();
    if (pPage != nullptr && nPort != 0 && nPort != pPage->port())
        p_objArgs.fail("the page is already served at " + pPage->url());
    if (pPage == nullptr) {
        pOwn = pPages->open(nPort);
        pPage = pOwn.get();
        announcePage(p_objSession, *pPage);
    } else {
        p_objSession.line("vtsim: the settings page is served at " + pPage->url());
    }
    p_objSession.line("vtsim: serving until Ctrl-C; the device's events follow");

    {
        // The page's changes show as they come. A test device's clock moves
        // on only with the script's waits, so serving holds it still.
        ServeWait objWait(p_objSession.device().changes(), p_objSession.device().console().printed());
        while (!objWait.interrupted()) {
            p_objSession.showPending();
            objWait.wait();
        }
        p_objSession.showPending();
    }
    // Ctrl-C is how serving ends: the run goes on and ends as usual.
    clearInterrupt();
    p_objSession.line(pOwn ? "vtsim: settings page closed" : "vtsim: the settings page stays served");
}

}  // namespace cmd

}  // namespace vtsim
