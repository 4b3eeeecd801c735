// The header lines of a test script as vtsim test reads them: whatever the
// text, a trace it names stays below the script's folder, and a header
// that cannot be followed is named by its line.

#include <string>

#include "FuzzSupport.h"
#include "TestScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const std::string strFolder = "/tmp/fuzz-headers/";
    vtsim_test::TestScript stScript;
    stScript.strName = "fuzz.vt";
    stScript.strPath = strFolder + "fuzz.vt";
    vtsim_test::readHeaders(std::string(reinterpret_cast<const char*>(p_pData), p_nSize), stScript,
                            VT_SOURCE_DIR "/data/device");
    if (!stScript.strTrace.empty() && stScript.strTrace.rfind(strFolder, 0) != 0)
        vtfuzz::fail("a trace outside the script's folder");
    if (!stScript.strProblem.empty() && stScript.strProblem.rfind("fuzz.vt:", 0) != 0)
        vtfuzz::fail("a header problem that names no line");
    if (stScript.strProblem.empty() && !stScript.strSkip.empty() && !stScript.strXfail.empty())
        vtfuzz::fail("a script both skipped and expected to fail");
    return 0;
}
