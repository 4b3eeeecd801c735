/*
 * Stateless lookups and formatting for showing ISP calls. A command's name is sought in the key
 * catalog first and in a small local table second; bytes are shown as text, as words or as a size,
 * depending on the caller's flag and their length.
 */
#include "IspCalls.h"

#include <utility>

#include "ia_ioctrl.h"

namespace vtsim {

namespace {

// ISP commands outside the key-command table.
const std::pair<int32_t, const char*> kOtherCommands[] = {
    {IA_CMD_DN_STATE, "day/night mode"},
    {IA_CMD_PTZ_RUN_STATE, "PTZ run state"},
    {IA_CMD_VERSION_INFO, "version text"},
    {IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "dynamic commands"},
};

// The option number is the index, so the order matters: 0 is SET, 4 is STATUS.
const char* const kOptionNames[] = {"SET", "GET", "RANGE", "CORRECT", "STATUS"};

}  // namespace

std::string ispCommandName(const KeyCatalog& p_objKeys, int32_t p_nCmd)
{
    if (const KeyInfo* pKey = p_objKeys.byIspCmd(static_cast<u32>(p_nCmd)))
        return pKey->strName;
    for (const auto& other : kOtherCommands)
        if (other.first == p_nCmd)
            return other.second;
    return "";
}

const char* ispOptionName(uint32_t p_nOption)
{
    return p_nOption < sizeof(kOptionNames) / sizeof(kOptionNames[0]) ? kOptionNames[p_nOption] : "?";
}

std::string ispBytesText(const std::vector<uint8_t>& p_vecBytes, bool p_bText)
{
    if (p_vecBytes.empty())
        return "";
    if (p_bText) {
        std::string strText(p_vecBytes.begin(), p_vecBytes.end());
        // Going through c_str() cuts the text at its first zero byte, which drops padding.
        return "\"" + std::string(strText.c_str()) + "\"";
    }
    if (p_vecBytes.size() > 16 || p_vecBytes.size() % 4 != 0)
        return std::to_string(p_vecBytes.size()) + " bytes";
    std::string strWords;
    for (size_t i = 0; i < p_vecBytes.size(); i += 4) {
        // Lowest byte first: 3c 00 00 00 gives 60, ff ff ff ff gives -1. The top byte is made
        // unsigned before its shift, which could overflow an int.
        int32_t nWord =
            static_cast<int32_t>(p_vecBytes[i] | p_vecBytes[i + 1] << 8 | p_vecBytes[i + 2] << 16 |
                                 static_cast<uint32_t>(p_vecBytes[i + 3]) << 24);
        strWords += (strWords.empty() ? "" : ",") + std::to_string(nWord);
    }
    return strWords;
}

bool ispAnswersText(int32_t p_nCmd) { return p_nCmd == IA_CMD_VERSION_INFO; }

}  // namespace vtsim
