// A parameter file of any content loaded into a scheme of 85 records: the
// records read are the file's first bytes, the others keep their values.
// Read as a scheme file, it gives only records with the factory keys in
// their places, or nothing at all.

#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SensorFile.h"
#include "SensorFileInternal.h"

namespace {

const u32 kRecords = 85;
const KeyVal kUntouched{0xa5a5a5a5u, 0x5a5a5a5au};

void checkRecords(const uint8_t* p_pData, size_t p_nSize, char* p_szFile)
{
    std::vector<KeyVal> vecKeyVal(kRecords, kUntouched);
    keyValFromFile(p_szFile, vecKeyVal.data(), kRecords);

    size_t nRead = p_nSize < sizeof(KeyVal) * kRecords ? p_nSize : sizeof(KeyVal) * kRecords;
    const unsigned char* pLoaded = reinterpret_cast<const unsigned char*>(vecKeyVal.data());
    if (memcmp(pLoaded, p_pData, nRead) != 0)
        vtfuzz::fail("loaded records differ from the file");
    for (size_t i = nRead; i < sizeof(KeyVal) * kRecords; ++i) {
        if (pLoaded[i] != ((i % 8) < 4 ? 0xa5 : 0x5a))
            vtfuzz::fail("a record beyond the file changed");
    }
}

// The factory keys: the five window keys, then plain keys counting up.
void checkScheme(const uint8_t* p_pData, size_t p_nSize, char* p_szFile)
{
    std::vector<KeyVal> vecFactory(kRecords);
    for (u32 i = 0; i < kRecords; ++i)
        vecFactory[i] = {i < 5 ? 8000 + i : i, 0};
    std::vector<KeyVal> vecKeyVal(kRecords, kUntouched);
    int nTaken = schemeFromFile(p_szFile, vecKeyVal.data(), vecFactory.data(), kRecords);

    size_t nWhole = p_nSize / sizeof(KeyVal) < kRecords ? p_nSize / sizeof(KeyVal) : kRecords;
    if (nTaken != -1 && static_cast<size_t>(nTaken) != nWhole)
        vtfuzz::fail("a scheme file gave another count than its whole records");
    size_t nCopied = nTaken < 0 ? 0 : static_cast<size_t>(nTaken);
    if (memcmp(vecKeyVal.data(), p_pData, nCopied * sizeof(KeyVal)) != 0)
        vtfuzz::fail("scheme records differ from the file");
    for (size_t i = 0; i < kRecords; ++i) {
        if (i < nCopied ? vecKeyVal[i].key != vecFactory[i].key
                        : vecKeyVal[i].key != kUntouched.key || vecKeyVal[i].value != kUntouched.value)
            vtfuzz::fail(i < nCopied ? "a foreign key was taken" : "a scheme record not taken changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    char szFile[] = "/mnt/mtd/code/config_file/sensor0.cfg";
    vtfuzz::placeFile(szFile, std::string(reinterpret_cast<const char*>(p_pData), p_nSize));
    checkRecords(p_pData, p_nSize, szFile);
    checkScheme(p_pData, p_nSize, szFile);
    return 0;
}
