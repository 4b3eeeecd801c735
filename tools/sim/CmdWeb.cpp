// The settings page: the serve command, and the server that --serve
// starts for the whole run.

#include <signal.h>

#include <atomic>
#include <memory>

#include "CmdWeb.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// The server --serve started; serve then shows its address and waits.
WebServer* g_pRunServer = nullptr;

std::atomic<bool> g_bTerminated{false};

void onTerminate(int) { g_bTerminated = true; }

void announcePage(Session& p_objSession, const WebServer& p_objServer)
{
    p_objSession.line("vtsim: settings page at " + p_objServer.url());
}

}  // namespace

RunServer::RunServer(Session& p_objSession, int p_nPort)
    : m_pServer(std::make_unique<WebServer>(p_objSession.device(), p_nPort))
{
    g_pRunServer = m_pServer.get();
    announcePage(p_objSession, *m_pServer);
}

RunServer::~RunServer() { g_pRunServer = nullptr; }

namespace cmd {

void serve(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    int nPort =
        p_objArgs.has(0) ? static_cast<int>(requireInteger(p_objArgs.at(0, "PORT"), 0, 65535, "PORT")) : 0;
    std::unique_ptr<WebServer> pOwn;
    WebServer* pServer = g_pRunServer;
    if (pServer != nullptr && nPort != 0 && nPort != pServer->port())
        p_objArgs.fail("the page is already served at " + pServer->url());
    if (pServer == nullptr) {
        pOwn = std::make_unique<WebServer>(p_objSession.device(), nPort);
        pServer = pOwn.get();
        announcePage(p_objSession, *pServer);
    } else {
        p_objSession.line("vtsim: the settings page is served at " + pServer->url());
    }
    p_objSession.line("vtsim: serving until Ctrl-C; the device's events follow");

    // A service manager ends a server with SIGTERM: the run ends as after
    // quit, with uinit.
    struct sigaction stAction {
    }, stBefore{};
    stAction.sa_handler = onTerminate;
    sigemptyset(&stAction.sa_mask);
    sigaction(SIGTERM, &stAction, &stBefore);
    try {
        while (!g_bTerminated)
            p_objSession.pump(0.1);
    } catch (const SimError&) {
        // Ctrl-C: the usual end of serving; the shell takes it from here.
    }
    sigaction(SIGTERM, &stBefore, nullptr);
    if (g_bTerminated)
        p_objSession.requestQuit();
    g_bTerminated = false;
    p_objSession.line(pOwn ? "vtsim: settings page closed" : "vtsim: the settings page stays served");
}

}  // namespace cmd

}  // namespace vtsim
