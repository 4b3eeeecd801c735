#pragma once
// The one error of the simulator: a one-line message for a person, naming
// what was wrong. The core throws it for bad requests and device faults;
// the command layer adds where it happened. A value the key may not take
// is its own kind, which a front end may answer as the asker's mistake, and
// so are an expectation of a script that does not hold, a mistake in what
// was typed and a key the table lacks.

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

// A script's expectation that does not hold: "expected ..., got ...".
class ExpectationFailed : public SimError {
public:
    using SimError::SimError;
};

// A mistake in what was typed, not a fault of the camera: an unknown
// command or key name, a missing or extra word, a value that is no number
// and no choice name. A script that expects an error is never satisfied
// by one.
class ScriptMistake : public SimError {
public:
    using SimError::SimError;
};

// A key number that the library's key-command table does not hold.
class UnknownKey : public SimError {
public:
    using SimError::SimError;
};

}  // namespace vtsim
