#pragma once
// The one error of the simulator: a one-line message for a person, naming
// what was wrong. The core throws it for bad requests and device faults;
// the command layer adds where it happened. A value the key may not take
// is its own kind, which a front end may answer as the asker's mistake.

#include <stdexcept>
#include <string>

namespace vtsim {

class SimError : public std::runtime_error {
public:
    explicit SimError(const std::string& p_strMessage) : std::runtime_error(p_strMessage) {}
};

class ValueRefused : public SimError {
public:
    using SimError::SimError;
};

}  // namespace vtsim
