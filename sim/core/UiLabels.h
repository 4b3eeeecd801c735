#pragma once
// The words a person reads for a text id of the style. The language texts
// are the camera application's, so the page and the shell make their own:
// "IDS_TAB_WHITE_BALANCE" reads "White balance", acronyms stay capitals
// ("IDS_WDR_MODE": "WDR mode"), and a small table holds the ids that this
// plain reading gets wrong ("IDS_DAY_TO_NIGHT_THR": "Day to night
// threshold"). A name that is no IDS_ id is returned as it is ("25fps").

#include <string>

namespace vtsim {

std::string uiLabel(const std::string& p_strIds);

}  // namespace vtsim
