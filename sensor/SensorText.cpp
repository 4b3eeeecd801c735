/*
 * Allocates and fills file text buffers under one shared length check.
 */
#include "SensorText.h"

#include <cstdint>
#include <cstdlib>

#include "SensorFile.h"

namespace {

// Below SIZE_MAX, adding the terminator cannot wrap to 0.
bool fitsBuffer(INT64 p_nLen) { return p_nLen > 0 && static_cast<uint64_t>(p_nLen) < SIZE_MAX; }

}  // namespace

char* allocTextBuffer(INT64 p_nLen)
{
    size_t nSize = fitsBuffer(p_nLen) ? static_cast<size_t>(p_nLen) + 1 : 1;
    return static_cast<char*>(calloc(nSize, 1));
}

int loadTextBuffer(const char* p_szFileName, char* p_szBuffer, INT64 p_nLen)
{
    if (p_szBuffer == nullptr)
        return -1;
    // Refused lengths got a one-byte buffer, so 0 is requested.
    return loadFromFile(p_szFileName, p_szBuffer, fitsBuffer(p_nLen) ? p_nLen : 0);
}
