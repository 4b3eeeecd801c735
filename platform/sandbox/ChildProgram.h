#pragma once
// Starting another program from a workstation program or a test: its
// argument and environment arrays, a run that keeps what it printed, and
// the command line of a program of this build run against the simulated
// I2C bus.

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

// This process's environment with p_vecAdded ("NAME=value") after it.
std::vector<std::string> environmentWith(const std::vector<std::string>& p_vecAdded);

// A program run to its end, with what it printed.
struct ProgramRun {
    int nStartError = 0;  // errno of a start that failed: nothing ran
    int nWaitError = 0;  // errno of a wait that failed: the program was lost
    int nWaitStatus = 0;  // as waitpid reports it
    std::string strOut;  // standard output
    std::string strErr;  // standard error

    bool ran() const { return nStartError == 0 && nWaitError == 0; }
    // Its exit status; for a program a signal ended, p_nSignalBase plus
    // the signal (a shell says 128 + N).
    int status(int p_nSignalBase) const;
};

// Runs p_vecArgv (the program found as execvp finds it) in the environment
// p_vecEnv, with p_strInput on standard input, and waits for it. With
// p_bNoInput the program starts without standard input, so that the first
// descriptor it opens is 0. Its output is kept in memory, not in files:
// runs in parallel cannot meet.
ProgramRun runCaptured(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
                       const std::string& p_strInput = std::string(), bool p_bNoInput = false);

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
