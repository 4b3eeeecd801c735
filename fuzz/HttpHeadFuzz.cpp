// The head of a settings page request as a client sends it: read whole or
// in two pieces, it is refused with a status and one short line free of
// control bytes, or taken within every limit; a head refused early is
// refused whole as well, and a head read whole is read the same from any
// longer input.

#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "HttpHead.h"

namespace {

const vtsim::HeadLimits kLimits = {1024, 16, 8, 256};

bool knownStatus(int p_nStatus)
{
    for (int nStatus : {400, 411, 413, 414, 417, 431, 505})
        if (p_nStatus == nStatus)
            return true;
    return false;
}

void checkRead(const vtsim::HeadRead& p_stRead, const vtsim::HttpHead& p_stHead, size_t p_nSize)
{
    if (p_stRead.eResult == vtsim::HeadRead::Refused) {
        if (!knownStatus(p_stRead.nStatus))
            vtfuzz::fail("a refusal with a status the server does not send");
        if (p_stRead.strWhy.empty() || p_stRead.strWhy.size() > 500)
            vtfuzz::fail("a refusal that says nothing, or more than a line");
        for (char c : p_stRead.strWhy)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                vtfuzz::fail("a control byte in a refusal");
        return;
    }
    if (p_stRead.eResult == vtsim::HeadRead::Incomplete) {
        if (p_nSize >= kLimits.nHeadBytes)
            vtfuzz::fail("a full head still waits for more");
        return;
    }
    if (p_stRead.nBytes == 0 || p_stRead.nBytes > p_nSize || p_stRead.nBytes > kLimits.nHeadBytes)
        vtfuzz::fail("a head read beyond its input or its limit");
    if (p_stHead.vecHeaders.size() > kLimits.nHeaderCount || p_stHead.vecQuery.size() > kLimits.nQueryCount ||
        p_stHead.nBodyBytes > kLimits.nBodyBytes)
        vtfuzz::fail("a head taken beyond a limit");
    if (p_stHead.strMethod.empty() || p_stHead.strPath.empty() || p_stHead.strPath[0] != '/')
        vtfuzz::fail("a head taken without its method or path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const char* pData = reinterpret_cast<const char*>(p_pData);
    vtsim::HttpHead stWhole;
    vtsim::HeadRead stRead = vtsim::readHead(pData, p_nSize, kLimits, stWhole);
    checkRead(stRead, stWhole, p_nSize);
    // The same bytes as they might come over the network: first a part.
    size_t nPart = p_nSize == 0 ? 0 : p_pData[0] % (p_nSize + 1);
    vtsim::HttpHead stPart;
    vtsim::HeadRead stFirst = vtsim::readHead(pData, nPart, kLimits, stPart);
    checkRead(stFirst, stPart, nPart);
    if (stFirst.eResult == vtsim::HeadRead::Refused &&
        (stRead.eResult != vtsim::HeadRead::Refused || stRead.nStatus != stFirst.nStatus))
        vtfuzz::fail("a head refused early is not refused alike whole");
    if (stFirst.eResult == vtsim::HeadRead::Complete &&
        (stRead.eResult != vtsim::HeadRead::Complete || stRead.nBytes != stFirst.nBytes ||
         stWhole.vecHeaders != stPart.vecHeaders || stWhole.strPath != stPart.strPath))
        vtfuzz::fail("a head read whole reads otherwise with more after it");
    return 0;
}
