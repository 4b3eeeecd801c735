#pragma once
// One style with its diversity file, taken through everything the camera
// does with them at init: read, merged for the unit's module, fitted to the
// ISP's ranges and turned into the factory list, each by the library's own
// rules on documents that know where every element is written, so that
// what the check reports is what the camera gets.

#include <string>

#include "CheckReport.h"
#include "UnitCheck.h"

namespace vtsim {

class KeyCatalog;

struct StylePair {
    const char* pszKind;  // "camera", "dome"
    std::string strStyle;
    std::string strDiversity;
};

// Returns a line that says what the pair gives the unit ("the camera page:
// 13 tabs, 85 parameters, ..."), empty when it gives nothing.
std::string checkStylePair(const StylePair& p_stPair, const Unit& p_stUnit, const KeyCatalog& p_objKeys,
                           CheckReport& p_objReport);

}  // namespace vtsim
