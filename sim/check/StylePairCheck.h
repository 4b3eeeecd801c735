#pragma once
// One style with its diversity file, taken through everything the camera
// does with them at init: read, merged for the unit's module, fitted to the
// ISP's ranges and turned into the factory list. The check's own merge and
// fitting, made on located documents, are held against the library's
// mergeStyle, getDnaStyle and getFctData on the same texts, so that what it
// reports is what the camera gets.

#include <string>
#include <vector>

#include "CheckReport.h"
#include "StyleIspCheck.h"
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
std::string checkStylePair(const StylePair& p_stPair, const Unit& p_stUnit,
                           const std::vector<IspRange>& p_vecRanges, const KeyCatalog& p_objKeys,
                           CheckReport& p_objReport);

}  // namespace vtsim
