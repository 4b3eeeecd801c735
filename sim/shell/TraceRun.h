#pragma once
// The trace of one run of the program (--trace, --expect-trace,
// --update-trace): the trace itself, told where each command of the shell
// begins and ends, and what becomes of it once the device is gone.

#include <string>

#include "Commands.h"
#include "Trace.h"

namespace vtsim {

struct TraceOptions {
    std::string strTrace;  // --trace FILE: written there
    std::string strExpect;  // --expect-trace FILE: compared with it
    bool bUpdate = false;  // --update-trace: the expected trace is rewritten instead
    bool active() const { return !strTrace.empty() || !strExpect.empty(); }
};

class TraceRun : public CommandObserver {
public:
    explicit TraceRun(const TraceOptions& p_stOptions) : m_stOptions(p_stOptions) {}

    Trace& trace() { return m_objTrace; }
    // The session whose commands are traced, until it ends.
    void attach(Session* p_pSession);
    void before(const std::vector<std::string>& p_vecWords) override;
    void after(const std::string& p_strError) override;

    // After the device is gone (uinit is in the trace): writes the trace,
    // compares it or rewrites the expected one. Returns the run's exit
    // status: p_nStatus, or 1 for a trace that differs from the expected.
    int finish(int p_nStatus);

private:
    TraceOptions m_stOptions;
    Trace m_objTrace;
    Session* m_pSession = nullptr;
};

}  // namespace vtsim
