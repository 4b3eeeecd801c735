#include "ChildProgram.h"

#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

namespace vt {

CStrings::CStrings(std::vector<std::string> p_vecTexts) : m_vecTexts(std::move(p_vecTexts))
{
    for (std::string& strText : m_vecTexts)
        m_vecPointers.push_back(&strText[0]);
    m_vecPointers.push_back(nullptr);
}

std::vector<std::string> preloadedCommand(const std::string& p_strProgram, const std::string& p_strPreload,
                                          const std::string& p_strEmulator)
{
    // The right to set the clock is dropped once more, for the program
    // alone, so that a call the bus does not catch could not set this
    // machine's clock.
    std::vector<std::string> vecArgs = {"/usr/bin/setpriv", "--inh-caps=-sys_time",
                                        "--bounding-set=-sys_time"};
    std::string strPreload = "LD_PRELOAD=" + p_strPreload;
    if (p_strEmulator.empty()) {
        vecArgs.insert(vecArgs.end(), {"/usr/bin/env", strPreload});
    } else {
        // The library must reach the emulated program, not the emulator.
        vecArgs.insert(vecArgs.end(), {p_strEmulator, "-E", strPreload});
    }
    vecArgs.push_back(p_strProgram);
    return vecArgs;
}

namespace {

bool isReplaced(const char* p_pszEntry, const std::vector<std::string>& p_vecSettings)
{
    for (const char* pszPrefix : {"I2C_SIM_", "LD_PRELOAD=", "ASAN_OPTIONS="})
        if (strncmp(p_pszEntry, pszPrefix, strlen(pszPrefix)) == 0)
            return true;
    for (const std::string& strSetting : p_vecSettings) {
        size_t nEquals = strSetting.find('=');
        if (nEquals != std::string::npos && strncmp(p_pszEntry, strSetting.c_str(), nEquals + 1) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> preloadedEnvironment(const std::vector<std::string>& p_vecSettings)
{
    std::vector<std::string> vecEnv;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        if (!isReplaced(*ppEntry, p_vecSettings))
            vecEnv.push_back(*ppEntry);
    vecEnv.insert(vecEnv.end(), p_vecSettings.begin(), p_vecSettings.end());
    // The preloaded library comes before a sanitizer's runtime.
    const char* pszAsan = getenv("ASAN_OPTIONS");
    vecEnv.push_back(std::string("ASAN_OPTIONS=") + (pszAsan ? pszAsan : "") + ":verify_asan_link_order=0");
    return vecEnv;
}

}  // namespace vt
