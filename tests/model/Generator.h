#pragma once
// Random sessions from a seed: the same seed gives the same steps on every
// machine (the generator is its own, not the standard library's
// distributions). Steps lean towards what makes the controller work: the
// keys with special handlers, windows that select schemes, the clock at
// their boundaries, saves, reverts and faults now and then. Every step is
// one that vtsim can run in the state the model is in (no file is made
// foreign that is not there, nothing is tampered with on a faulty flash).

#include <cstdint>
#include <vector>

#include "ControllerModel.h"
#include "Step.h"

namespace model {

class Random {
public:
    explicit Random(uint64_t p_nSeed) : m_nState(p_nSeed) {}
    uint64_t next();
    // 0 .. p_nBound - 1.
    uint32_t below(uint32_t p_nBound) { return static_cast<uint32_t>(next() % p_nBound); }
    bool chance(uint32_t p_nPercent) { return below(100) < p_nPercent; }
    template <class T> const T& pick(const std::vector<T>& p_vecFrom)
    {
        return p_vecFrom[below(static_cast<uint32_t>(p_vecFrom.size()))];
    }

private:
    uint64_t m_nState;
};

class Generator {
public:
    Generator(const World& p_stWorld, uint64_t p_nSeed) : m_stWorld(p_stWorld), m_objRandom(p_nSeed) {}

    // How many steps the next session has.
    size_t sessionLength();
    Step next(const ControllerModel& p_objModel);

private:
    u32 key();
    u32 value(u32 p_nKey);
    Step set(Step::Kind p_eKind);
    std::string text();

    const World& m_stWorld;
    Random m_objRandom;
    // The records of the last sets: a set of a value the ISP or a scheme
    // already holds is where the cache's skip is tried.
    std::vector<KeyVal> m_vecRecent;
};

}  // namespace model
