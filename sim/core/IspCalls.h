#pragma once
// The simulated ISP's calls as people read them: the name of a command
// beside its number, the option's name and the bytes of either side.
// The shell's isp log and the settings page show the same texts.

#include <cstdint>
#include <string>
#include <vector>

#include "KeyCatalog.h"

namespace vtsim {

// "KEY_BRIGHTNESS" for command 34, "dynamic commands" for
// IA_CMD_DYNAMIC_PARAMS_CMDS_GET; empty for a command nobody names.
std::string ispCommandName(const KeyCatalog& p_objKeys, int32_t p_nCmd);
// "SET", "GET", "RANGE", "CORRECT", "STATUS"; "?" for anything else.
const char* ispOptionName(uint32_t p_nOption);
// Up to four 32-bit words as signed numbers ("60", "1,0"), a text in
// quotes (p_bText), or the byte count of a record.
std::string ispBytesText(const std::vector<uint8_t>& p_vecBytes, bool p_bText);
// Whether a call's answer is the version text.
bool ispAnswersText(int32_t p_nCmd);

}  // namespace vtsim
