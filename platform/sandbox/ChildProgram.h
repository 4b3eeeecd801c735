#pragma once
// Starting another program from a workstation program or a test: its
// argument and environment arrays, and the command line of a program of
// this build run against the simulated I2C bus.

#include <string>
#include <vector>

namespace vt {

// Texts as the NUL-terminated array of C strings that exec and spawn take
// (argv, envp); the array lives as long as the object.
class CStrings {
public:
    explicit CStrings(std::vector<std::string> p_vecTexts);
    CStrings(const CStrings&) = delete;
    CStrings& operator=(const CStrings&) = delete;

    char* const* get() const { return m_vecPointers.data(); }

private:
    std::vector<std::string> m_vecTexts;
    std::vector<char*> m_vecPointers;
};

// p_strProgram with the simulated bus p_strPreload preloaded into it (on a
// cross build into the program under p_strEmulator, not the emulator),
// without the right to set the clock.
std::vector<std::string> preloadedCommand(const std::string& p_strProgram, const std::string& p_strPreload,
                                          const std::string& p_strEmulator);

// This process's environment for such a program: the bus's settings
// (I2C_SIM_...), a preload and the sanitizer's options of its own and every
// variable that p_vecSettings ("NAME=value") sets are replaced by
// p_vecSettings and the sanitizer options the preload needs.
std::vector<std::string> preloadedEnvironment(const std::vector<std::string>& p_vecSettings);

}  // namespace vt
