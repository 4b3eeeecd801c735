#pragma once
// What an error may show of what a client sent: at most kQuoteLimit
// characters, cut with "...", control bytes escaped (\x1b, \0), so that no
// answer echoes a value back whole or carries a byte that acts on a
// terminal.

#include <cstddef>
#include <string>

namespace vtsim {

constexpr size_t kQuoteLimit = 80;

std::string quoteInput(const std::string& p_strText);

}  // namespace vtsim
