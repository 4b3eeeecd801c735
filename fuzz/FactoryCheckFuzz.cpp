// The factory file check of one style with its diversity rules: style
// text, diversity text, the module's detail text and the ISP profile.

#include <string>
#include <vector>

#include "CheckReport.h"
#include "FuzzSupport.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "KeyCatalog.h"
#include "StylePairCheck.h"
#include "sensor.h"

namespace {

const vtsim::KeyCatalog& keyTable()
{
    static const vtsim::KeyCatalog s_objKeys = [] {
        std::vector<keycmd> vecRows(static_cast<size_t>(copyKeyCmdRows(nullptr, 0)));
        copyKeyCmdRows(vecRows.data(), static_cast<int32_t>(vecRows.size()));
        vtsim::KeyCatalog objKeys;
        objKeys.loadTable(vecRows.data(), static_cast<int>(vecRows.size()));
        return objKeys;
    }();
    return s_objKeys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 4);
    static const vtsim::StylePair s_stPair = {"camera", "/tmp/fuzz-check/Style.xml",
                                              "/tmp/fuzz-check/StyleDiversity.xml"};
    vtfuzz::placeFile(s_stPair.strStyle, vecParts[0]);
    vtfuzz::placeFile(s_stPair.strDiversity, vecParts[1]);
    if (!isp_sim::loadProfileText(vecParts[3]))
        isp_sim::loadProfileText("");
    vtsim::Unit stUnit;
    stUnit.bMachine = stUnit.bModule = true;
    stUnit.strDetail = vecParts[2].substr(0, SNS_MODULE_DETAIL_SIZE - 1);
    vtsim::CheckReport objReport;
    vtsim::checkStylePair(s_stPair, stUnit, vtsim::ispRanges(), keyTable(), objReport);
    if (objReport.lines().size() != objReport.errors() + objReport.warnings())
        vtfuzz::fail("the report lists another number of findings than it counts");
    return 0;
}
