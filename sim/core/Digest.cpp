/*
 * Hashes the bytes in one OpenSSL call and spells each digest byte as two lowercase hex digits,
 * high half first: 0x0a becomes "0a", and 32 bytes give 64 characters.
 */
#include "Digest.h"

#include <openssl/evp.h>

#include "SimError.h"

namespace vtsim {

std::string sha256Hex(const std::string& p_strBytes)
{
    unsigned char szDigest[EVP_MAX_MD_SIZE];
    unsigned int nLength = 0;
    if (EVP_Digest(p_strBytes.data(), p_strBytes.size(), szDigest, &nLength, EVP_sha256(), nullptr) != 1)
        throw SimError("the SHA-256 digest failed");
    static const char kHex[] = "0123456789abcdef";
    std::string strHex;
    for (unsigned int i = 0; i < nLength; ++i) {
        strHex += kHex[szDigest[i] >> 4];
        strHex += kHex[szDigest[i] & 0xf];
    }
    return strHex;
}

}  // namespace vtsim
