#pragma once
// rtcsync as the simulated camera runs it: each run on the simulated bus
// (RtcsyncRun.h), told to the trace when there is one, and the last run
// kept for whoever asks how it ended.

#include <memory>
#include <string>

#include "RtcsyncRun.h"
#include "Trace.h"

namespace vtsim {

class RtcsyncRuns {
public:
    // p_pTrace: told of every run, when given.
    RtcsyncRuns(RtcsyncSetup p_stSetup, Trace* p_pTrace) : m_stSetup(std::move(p_stSetup)), m_pTrace(p_pTrace)
    {
    }

    RtcsyncRun run(RtcChip p_eChip, const std::string& p_strChipTime);
    // The last run; null before the first.
    const RtcsyncRun* last() const { return m_pLast.get(); }

private:
    RtcsyncSetup m_stSetup;
    Trace* m_pTrace;
    std::unique_ptr<RtcsyncRun> m_pLast;
};

}  // namespace vtsim
