#pragma once
// The text people type: a line holds commands separated by ";", a command
// is words separated by blanks, "double quotes" keep blanks and ";" inside
// one word, and a "#" that begins a word starts a comment to the line end.

#include <string>
#include <vector>

namespace vtsim {

// The commands of one line, each as its words; empty commands are dropped.
// Throws SimError for a quote that is not closed.
std::vector<std::vector<std::string>> splitLine(const std::string& p_strLine);

}  // namespace vtsim
