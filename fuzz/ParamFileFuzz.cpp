// A parameter file of any content loaded into a scheme of 85 records: the
// records read are the file's first bytes, the others keep their values.

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SensorFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const u32 kRecords = 85;
    char szFile[] = "/mnt/mtd/code/config_file/sensor0.cfg";
    vtfuzz::placeFile(szFile, std::string(reinterpret_cast<const char*>(p_pData), p_nSize));
    std::vector<KeyVal> vecKeyVal(kRecords, KeyVal{0xa5a5a5a5u, 0x5a5a5a5au});
    keyValFromFile(szFile, vecKeyVal.data(), kRecords);

    size_t nRead = p_nSize < sizeof(KeyVal) * kRecords ? p_nSize : sizeof(KeyVal) * kRecords;
    const unsigned char* pLoaded = reinterpret_cast<const unsigned char*>(vecKeyVal.data());
    if (memcmp(pLoaded, p_pData, nRead) != 0)
        vtfuzz::fail("loaded records differ from the file");
    for (size_t i = nRead; i < sizeof(KeyVal) * kRecords; ++i) {
        if (pLoaded[i] != ((i % 8) < 4 ? 0xa5 : 0x5a))
            vtfuzz::fail("a record beyond the file changed");
    }
    return 0;
}
