#pragma once
// A request's body read as JSON, looked at before it becomes a value: it
// is read whole (a NUL byte, which would end it early, is refused), it may
// nest only kBodyDepth levels (the API's bodies are flat objects), no
// object may name a field twice, and every number must fit. Anything else
// is thrown as BodyRefused with one line that quotes at most a little of
// the body, before any of it is copied or printed.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace vtsim {

constexpr size_t kBodyDepth = 4;

class BodyRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fields in the order they are written, as people read them.
nlohmann::ordered_json readJsonBody(const std::string& p_strBody);

}  // namespace vtsim
