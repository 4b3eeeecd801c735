// The style merge: style text, diversity text and the module's detail text.
// Whatever the inputs, the merge hands on a text that getDnaStyle takes (or
// none), leaves that text in the merge file, and the adaptation of that
// text is one getFctData reads back.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceSandbox.h"
#include "FuzzSupport.h"
#include "IspSim.h"
#include "MergeStyleText.h"
#include "SensorDnaStyle.h"
#include "SensorDnaStyleInternal.h"
#include "SensorStyle.h"
#include "SensorXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::vector<std::string> vecParts = vtfuzz::parts(p_pData, p_nSize, 3);
    vt::MergedStyle stMerge = vt::mergeStyleText(vecParts[2], vecParts[0], vecParts[1]);
    if (!stMerge.bText)
        vtfuzz::fail("the merge left no style text");
    const std::string& strMerged = stMerge.strText;

    if (!xmlTextFits(strMerged.c_str(), TIXML_ENCODING_UTF8))
        vtfuzz::fail("the merge handed on a text getDnaStyle refuses");
    if (vt::readFile(SNS_MERGE_STYLE_FILE) != strMerged)
        vtfuzz::fail("the merge file holds another text");
    isp_sim::loadDefaultProfile();
    std::string strAdapted;
    getDnaStyle(strMerged.c_str(), strAdapted);
    if (!xmlTextFits(strAdapted.c_str(), TIXML_ENCODING_UTF8, adaptedStyleLimits()))
        vtfuzz::fail("the adaptation of a merged style is beyond what getFctData reads back");
    return 0;
}
