#pragma once
// The style diversity rules: the shape of every rule group and operation,
// whatever module it is meant for, and the merge of one module's groups:
// the library's own merge on the located documents, which tells of each
// operation, so that an operation that changes nothing and the keys a
// merge takes off the page are found where they are written.

#include <string>

#include <tinyxml.h>

#include "CheckReport.h"
#include "StyleRules.h"

namespace vtsim {

class KeyCatalog;

// The module a merge is for: its detail text as the library keeps it, and
// where that text is written.
struct MergeModule {
    std::string strDetail;
    Where stDetail;
};

// Groups, operations and the parameters of every new tab; tab_keys are
// looked for among the tabs of p_pStyleRoot (not at all when it is null)
// and those the rules bring.
// False, with an error, when the diversity document has more conditions or
// operations than the library applies: it then refuses the rules whole.
bool rulesWithinLimits(const TiXmlDocument& p_objDiversity, const std::string& p_strPath,
                       CheckReport& p_objReport);

void checkDiversity(const TiXmlDocument& p_objDiversity, const TiXmlElement* p_pStyleRoot,
                    const KeyCatalog& p_objKeys, CheckReport& p_objReport);

struct LocatedMerge {
    StyleMergeResult stResult;  // the library's merge, and the text it hands on
    // The first operation that brought a tab in (null when none did): the
    // one a merged text too large for the library is reported at.
    const TiXmlElement* pFirstTab = nullptr;
};

// The library's merge of the groups p_stModule selects into p_objStyle, in
// place.
LocatedMerge mergeLocated(TiXmlDocument& p_objStyle, const TiXmlDocument& p_objDiversity,
                          const MergeModule& p_stModule, const KeyCatalog& p_objKeys,
                          CheckReport& p_objReport);

}  // namespace vtsim
