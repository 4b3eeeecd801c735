// The debug sign file, then one print of every kind at the level it sets.
// A failed check is left out: with the assertion switch on it ends the
// process by design.

#include "FuzzSupport.h"
#include "SensorReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    vtfuzz::placeFile(SNS_DEBUG_SIGN_FILE, std::string(reinterpret_cast<const char*>(p_pData), p_nSize));
    updateDebugLevel();
    SNS_DEBUG("debug %d\n", g_nDebugLevel);
    SNS_INFO("info %d\n", g_nDebugLevel);
    SNS_WARN("warn %d\n", g_nDebugLevel);
    SNS_ERROR("error %d\n", g_nDebugLevel);
    SNS_PRINT(SNS_COLOR_GREEN, "plain %d\n", g_nDebugLevel);
    return 0;
}
