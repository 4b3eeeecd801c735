// The factory file check of one style with its diversity rules: style
// text, diversity text, the module's detail text and the ISP profile; and
// the kind of file the style text is taken for by its content.

#include <string>
#include <vector>

#include "CheckReport.h"
#include "FactoryCheck.h"
#include "FactoryFiles.h"
#include "FuzzSupport.h"
#include "IspSim.h"
#include "StylePairCheck.h"
#include "sensor.h"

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
    static const vtsim::KeyCatalog s_objKeys = vtsim::keyTable();
    vtsim::checkStylePair(s_stPair, stUnit, s_objKeys, objReport);
    // What the check takes a file of no shipped name for, by its content.
    std::string strWhy;
    if (vtsim::kindOfContent(s_stPair.strStyle, false, strWhy).empty() && strWhy.empty())
        vtfuzz::fail("a file of no kind without a reason");
    if (objReport.lines().size() != objReport.errors() + objReport.warnings())
        vtfuzz::fail("the report lists another number of findings than it counts");
    return 0;
}
