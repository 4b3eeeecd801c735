#pragma once
// The concurrent check: rounds in which several host threads call the
// controller at random while the clock flips between two schemes' windows
// under the sensor thread's passes and the video module is slow. At the
// quiet point after each round (every call returned, the sensor thread
// between two passes) what the contract promises must hold:
// - the ISP holds what the store says is in force, key by key (the one-shot
//   actions and the mirror, which the ISP gets combined with the corridor
//   mode of the time, aside);
// - the video module's last view of every command it hears of is what the
//   ISP holds (but the mirror's, which the corridor mode's handler tells the
//   module recombined without sending it to the ISP);
// - a flush that succeeds leaves the current scheme's file holding its
//   stored values, and the version file 8.
// While a round runs, every notification is checked as it arrives: per
// command the values the module is told must come in the order the ISP
// took them (ConcurrentCheck.cpp, OrderCheck, says which commands and why).
// A stale notice ends the check within a fraction of a second, naming the
// command, the value and what the ISP took since the last value told.
// A round that does not end within 5 s (it takes a twentieth of a second)
// is a deadlock, or a delivery of notices that never ends.

#include <cstdint>
#include <cstdio>

#include "SessionRun.h"

namespace model {

// 0 when every round held; 1, with what broke, when one did not.
int concurrentCheck(const Setup& p_stSetup, uint64_t p_nSeed, double p_dSeconds, FILE* p_pOut);

}  // namespace model
