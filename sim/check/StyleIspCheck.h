#pragma once
// The merged style against the ISP's dynamic ranges, adapted in place by
// the library's own adaptation, which tells command by command what it
// does: factory values and ranges the ISP does not allow are errors,
// choices it drops are warnings.

#include <tinyxml.h>

#include "CheckReport.h"

namespace vtsim {

class KeyCatalog;

// Asks the ISP for its dynamic commands and their ranges, as the camera's
// init does, and adapts p_objStyle to them.
void adaptLocated(TiXmlDocument& p_objStyle, const KeyCatalog& p_objKeys, CheckReport& p_objReport);

}  // namespace vtsim
