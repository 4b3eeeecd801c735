// A version file of any content: its first four bytes when it has them,
// else a failure that leaves the version alone.

#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "SensorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    vtfuzz::placeFile(SNS_VERSION_FILE, std::string(reinterpret_cast<const char*>(p_pData), p_nSize));
    u32 nVersion = 0x12345678u;
    int nResult = getVersion(&nVersion);
    if (nResult != (p_nSize >= sizeof(u32) ? 0 : -1))
        vtfuzz::fail("the result does not follow the file's length");
    if (nResult == 0 && memcmp(&nVersion, p_pData, sizeof(u32)) != 0)
        vtfuzz::fail("the version is not the file's first four bytes");
    return 0;
}
