/*
 * Cuts a fuzz input into parts, puts bytes into device files and ends a run on a finding.
 * libFuzzer calls the initializer once before the first input, and it exits unless the process is
 * in the device sandbox. A device file that cannot be written ends the run through the same abort
 * as a broken promise.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "DeviceSandbox.h"

namespace vtfuzz {

std::vector<std::string> parts(const uint8_t* p_pData, size_t p_nSize, size_t p_nCount)
{
    const std::string strInput(reinterpret_cast<const char*>(p_pData), p_nSize);
    const std::string strSeparator = VT_FUZZ_SEPARATOR;
    std::vector<std::string> vecParts;
    size_t nAt = 0;
    // Stops one part short, so that with a count of 2 an input of a, b and c between separators
    // gives "a" and then b and c with their separator.
    while (vecParts.size() + 1 < p_nCount) {
        size_t nNext = strInput.find(strSeparator, nAt);
        if (nNext == std::string::npos)
            break;
        vecParts.push_back(strInput.substr(nAt, nNext - nAt));
        nAt = nNext + strSeparator.size();
    }
    vecParts.push_back(strInput.substr(nAt < strInput.size() ? nAt : strInput.size()));
    // Pads with empty strings, so callers may index every part they asked for without a check.
    vecParts.resize(p_nCount);
    return vecParts;
}

void placeFile(const std::string& p_strPath, const std::string& p_strBytes)
{
    if (!vt::makeDirs(p_strPath.substr(0, p_strPath.rfind('/'))) || !vt::writeFile(p_strPath, p_strBytes))
        fail("cannot write a device file");
}

void fail(const char* p_szWhat)
{
    fprintf(stderr, "fuzz: %s\n", p_szWhat);
    abort();
}

}  // namespace vtfuzz

// Before the first input: the code under test writes /tmp, /mnt and /hd1.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv)
{
    if (!vt::inDeviceSandbox()) {
        fprintf(stderr,
                "%s: refusing to run outside the device sandbox; "
                "start it through tools/sandbox or tools/fuzz\n",
                (*argv)[0]);
        exit(2);
    }
    return 0;
}
