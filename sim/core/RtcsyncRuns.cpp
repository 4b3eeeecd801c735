#include "RtcsyncRuns.h"

#include "TextParse.h"

namespace vtsim {

RtcsyncRun RtcsyncRuns::run(RtcChip p_eChip, const std::string& p_strChipTime)
{
    RtcsyncRun stRun = runRtcsync(m_stSetup, p_eChip, p_strChipTime);
    m_pLast = std::make_unique<RtcsyncRun>(stRun);
    // What it printed holds the machine's time; what it did does not.
    if (m_pTrace != nullptr)
        m_pTrace->event("rtcsync: exit status " + std::to_string(stRun.nExitStatus) + ", clock asked " +
                        (stRun.bClockAsked ? formatTime(localRecord(stRun.nAskedSeconds)) : "none") + ", " +
                        std::to_string(stRun.nTransfers) + " bus transfers");
    return stRun;
}

}  // namespace vtsim
