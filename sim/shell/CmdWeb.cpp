// The settings page: the serve command, and the server that --serve
// starts for the whole run.

#include <memory>

#include "CmdWeb.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// The server --serve started; serve then shows its address and waits.
WebServer* g_pRunServer = nullptr;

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

    try {
        // The page's changes show as they come. A test device's clock moves
        // on only with the script's waits, so serving holds it still.
        for (;;)
            p_objSession.showFor(3600);
    } catch (const SimError&) {
        // Ctrl-C is how serving ends: the run goes on and ends as usual.
        if (!interruptRequested())
            throw;
        clearInterrupt();
    }
    p_objSession.line(pOwn ? "vtsim: settings page closed" : "vtsim: the settings page stays served");
}

}  // namespace cmd

}  // namespace vtsim
