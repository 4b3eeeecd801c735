#pragma once
// The factory list init builds from the style fitted to the ISP: the room
// it has, and the time window every scheme keeps in its first five entries,
// which flush checks before it saves a scheme.

#include <string>
#include <vector>

#include <tinyxml.h>

#include "CheckReport.h"
#include "SensorTypes.h"

namespace vtsim {

class KeyCatalog;

void checkFactoryList(TiXmlElement* p_pRoot, const KeyCatalog& p_objKeys, CheckReport& p_objReport);

// The window of a saved scheme (its first five records), as flush sees it.
void checkSavedWindow(const std::string& p_strFile, int p_nScheme, const std::vector<KeyVal>& p_vecRecords,
                      CheckReport& p_objReport);

}  // namespace vtsim
