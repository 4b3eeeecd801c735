#pragma once
// The order the video module hears values in, checked as each notification
// arrives: per command, what the module is told during a round must be a
// subsequence of what the ISP took (its accepted sets, in its order, after
// the value it held at the round's start). The ISP already holds a value
// when its notice goes out (stamped under the lock after the ISP call, told
// after the lock), so the ISP's call log is read up to date at each
// notification and the told value matched greedily after the last matched
// position: a value never taken, or taken only up to the one last matched,
// is a stale notice. Each value told needs a set of its own: every
// notification of an operation is a handler's, beside its one ISP call of
// the command, and one that is superseded is dropped, never told twice; so
// of values that repeat (0, 1, 0, 1) a stale one is still found.
//
// Which commands are followed is the caller's choice; the concurrent check
// leaves out the mirror (2384), which the corridor mode's handler tells the
// module recombined with the new corridor mode without sending it to the
// ISP. A set the ISP refused is no value it took: a notice of it breaks the
// order (the module hears only what the ISP took).
//
// A value told in order but kBacklog sets or more behind the ISP's newest
// of the command is a backlog: superseded notices told one by one instead
// of dropped, which a slow module never works off while sets go on (the
// operation delivering them never returns). A sound delivery is behind only
// by what was set between its last look and the module's call: a few sets.
//
// The log keeps the newest calls only (isp_sim::kCallLogLimit): a round in
// which more calls went by between two looks than it keeps cannot be
// followed; it is marked lost and judged no further.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SensorTypes.h"

namespace model {

constexpr size_t kBacklog = 256;

class OrderCheck {
public:
    explicit OrderCheck(std::vector<u32> p_vecCommands) : m_vecCommands(std::move(p_vecCommands)) {}

    // A new round, at a quiet point: every history starts from the ISP's
    // value of now, and the calls made so far are behind.
    void begin(int p_nRound);
    // The module is told p_nValue for p_nCmd: called in the order the
    // module is told (the video gate's tap), from any thread.
    void told(int p_nCmd, int p_nValue);
    // The first order broken this round, said in full; empty while none is.
    // Reads the ISP's calls meanwhile, so that a quiet module does not let
    // the log run past them.
    std::string broken();
    // Whether this round could not be followed (the call log dropped calls).
    bool lost();
    // The most sets any value told was behind the ISP's newest, in any round.
    size_t worstLag();

private:
    struct Track {
        std::vector<int32_t> vecIsp;  // the value at the start, then every accepted set
        size_t nMatched = 0;  // where the last value told was found
        bool bTold = false;
    };

    void absorb();

    const std::vector<u32> m_vecCommands;
    std::mutex m_mutex;
    int m_nRound = 0;
    uint64_t m_nSeen = 0;
    bool m_bLost = false;
    size_t m_nWorstLag = 0;
    std::map<int32_t, Track> m_mapTracks;
    std::string m_strBroken;
};

}  // namespace model
