#pragma once
// The merged style against the ISP's dynamic ranges, adapted in place with
// the library's own getDnaValbyCmdId and doDnaStyle, command by command as
// getDnaStyle goes: factory values and ranges the ISP does not allow are
// errors, choices it drops are warnings.

#include <cstdint>
#include <vector>

#include <tinyxml.h>

#include "CheckReport.h"
#include "ia_ioctrl.h"

namespace vtsim {

class KeyCatalog;

// One dynamic command as the ISP reports it, counts bounded to the record.
struct IspRange {
    int32_t nCmd = 0;
    ia_dynamic_params_attr_st stAttr{};
    std::vector<int64_t> vecAllowed;
};

// What the ISP answers the library's questions: its dynamic commands, in
// its order, with their ranges.
std::vector<IspRange> ispRanges();

void adaptLocated(TiXmlDocument& p_objStyle, const std::vector<IspRange>& p_vecRanges,
                  const KeyCatalog& p_objKeys, CheckReport& p_objReport);

}  // namespace vtsim
