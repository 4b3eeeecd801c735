#pragma once
// The words a UI name of the style reads as ("IDS_DAY_TO_NIGHT_THR" is
// "Day to night threshold"), for every front end alike. The camera's
// language texts are its application's, so the name itself is read: IDS_
// (and a tab's TAB_) dropped, the words in lower case after the first,
// abbreviations and single letters kept as capitals; a small table holds
// the names that reading gets wrong. A text that is no IDS_ name (a
// choice called "1/25" or "36dB") is its own label.

#include <string>

namespace vtsim {

std::string uiLabel(const std::string& p_strIds);

}  // namespace vtsim
