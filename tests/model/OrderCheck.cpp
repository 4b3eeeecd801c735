/*
 * Keeps, per followed command, a history of the values the ISP accepted and a position in it that
 * moves forward with each value the module is told. begin() opens a round; after it told() and
 * broken() pull the newest ISP calls into the histories through absorb() before they judge. The
 * public methods take the mutex, and absorb() relies on it being held. The first break found stays
 * as the verdict until the next begin().
 */
#include "OrderCheck.h"

#include <algorithm>
#include <limits>

#include "IspSim.h"
#include "ia_ioctrl.h"

namespace model {

namespace {

std::string valuesText(const std::vector<int32_t>& p_vecValues, size_t p_nFrom)
{
    std::string strText;
    for (size_t i = p_nFrom; i < p_vecValues.size(); ++i)
        strText += (strText.empty() ? "" : " ") + std::to_string(p_vecValues[i]);
    return strText.empty() ? "nothing" : strText;
}

}  // namespace

void OrderCheck::begin(int p_nRound)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_nRound = p_nRound;
    m_bLost = false;
    m_strBroken.clear();
    // Asks for no calls, just for the running total, which becomes the position absorb() reads on
    // from. It is taken before the values below are read: a set slipping in between would stand in
    // the history twice rather than be missing from it.
    isp_sim::callsAfter(std::numeric_limits<uint64_t>::max(), 0, &m_nSeen);
    m_mapTracks.clear();
    for (u32 nCmd : m_vecCommands)
        m_mapTracks[static_cast<int32_t>(nCmd)].vecIsp = {isp_sim::value(static_cast<int32_t>(nCmd))};
}

void OrderCheck::told(int p_nCmd, int p_nValue)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto it = m_mapTracks.find(p_nCmd);
    if (it == m_mapTracks.end() || !m_strBroken.empty())
        return;
    absorb();
    if (m_bLost)
        return;
    Track& stTrack = it->second;
    const std::vector<int32_t>& vecIsp = stTrack.vecIsp;
    // The first value told may be the one held at the start; every later
    // one must be a set after the last matched.
    size_t nFrom = stTrack.bTold ? stTrack.nMatched + 1 : 0;
    auto itMatch = std::find(vecIsp.begin() + static_cast<std::ptrdiff_t>(nFrom), vecIsp.end(), p_nValue);
    if (itMatch != vecIsp.end()) {
        stTrack.nMatched = static_cast<size_t>(itMatch - vecIsp.begin());
        stTrack.bTold = true;
        // History 0 1 2 with 1 found at index 1: 3 - 1 - 1 = 1 set behind.
        size_t nLag = vecIsp.size() - 1 - stTrack.nMatched;
        m_nWorstLag = std::max(m_nWorstLag, nLag);
        if (nLag >= kBacklog)
            m_strBroken = "round " + std::to_string(m_nRound) + ": the video module was told " +
                          std::to_string(p_nValue) + " for command " + std::to_string(p_nCmd) + ", " +
                          std::to_string(nLag) + " sets behind the ISP's newest (" +
                          std::to_string(vecIsp.back()) +
                          "): a backlog of superseded notices, told one by one instead of dropped";
        return;
    }
    m_strBroken = "round " + std::to_string(m_nRound) + ": the video module was told " +
                  std::to_string(p_nValue) + " for command " + std::to_string(p_nCmd) + " after " +
                  (stTrack.bTold ? std::to_string(vecIsp[stTrack.nMatched])
                                 : "nothing (the ISP held " + std::to_string(vecIsp[0]) + ")") +
                  ", but since then the ISP took " + valuesText(vecIsp, stTrack.nMatched + 1) +
                  " (its whole order this round: " + valuesText(vecIsp, 0) + "): a stale notice";
}

std::string OrderCheck::broken()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Once the round is broken or lost the log is left unread, until begin() moves the position
    // up.
    if (m_strBroken.empty() && !m_bLost)
        absorb();
    return m_strBroken;
}

bool OrderCheck::lost()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_bLost;
}

size_t OrderCheck::worstLag()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_nWorstLag;
}

// The ISP's calls since the last look, into the histories.
void OrderCheck::absorb()
{
    uint64_t nTotal = 0;
    std::vector<isp_sim::Call> vecCalls = isp_sim::callsAfter(m_nSeen, isp_sim::kCallLogLimit, &nTotal);
    // Position 10, total 15 and three calls returned: two fell out of the log, so the histories
    // have a gap and a match in them proves nothing.
    if (nTotal - m_nSeen > vecCalls.size())
        m_bLost = true;
    m_nSeen = nTotal;
    for (const isp_sim::Call& stCall : vecCalls) {
        if (stCall.option != IA_CMD_OPT_SET || stCall.result != 0)
            continue;
        // find(), since operator[] would start a history for a command nobody follows.
        auto it = m_mapTracks.find(stCall.cmd);
        if (it != m_mapTracks.end())
            it->second.vecIsp.push_back(static_cast<int32_t>(stCall.inWord(0)));
    }
}

}  // namespace model
