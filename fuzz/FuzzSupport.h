#pragma once
// Shared by the harnesses: the input split into parts, and device files
// written from it. Every harness runs only inside the device sandbox
// (checked once at start, see FuzzSupport.cpp), since the code under test
// reads and writes the camera's fixed paths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vtfuzz {

// The input cut at the separator line into p_nCount parts; the last part
// keeps any further separators, missing parts are empty.
std::vector<std::string> parts(const uint8_t* p_pData, size_t p_nSize, size_t p_nCount);

// Replaces the device file p_strPath by p_strBytes.
void placeFile(const std::string& p_strPath, const std::string& p_strBytes);

// Ends the run as a finding: p_szWhat names the broken promise.
[[noreturn]] void fail(const char* p_szWhat);

}  // namespace vtfuzz
