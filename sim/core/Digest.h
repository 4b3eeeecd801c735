#pragma once
// The digest a trace gives of bytes: SHA-256 in hexadecimal, the same as
// sha256sum prints for a file.

#include <string>

namespace vtsim {

std::string sha256Hex(const std::string& p_strBytes);

}  // namespace vtsim
