#pragma once
// The settings page beside the shell: --serve keeps a server for the whole
// run, whatever commands run meanwhile; the serve command starts one (or
// shows the run's) and waits, showing the device's events, until Ctrl-C.

#include <memory>

#include "Commands.h"
#include "WebServer.h"

namespace vtsim {

class RunServer {
public:
    // Serves on 127.0.0.1:p_nPort (0: a free port) and prints the address.
    RunServer(Session& p_objSession, int p_nPort);
    ~RunServer();
    RunServer(const RunServer&) = delete;
    RunServer& operator=(const RunServer&) = delete;

private:
    std::unique_ptr<WebServer> m_pServer;
};

}  // namespace vtsim
