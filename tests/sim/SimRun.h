#pragma once
// Runs vtsim (or its launcher) as a child process, the way a person does,
// and keeps what it printed and its exit status.

#include <string>
#include <vector>

#include "SensorTypes.h"

namespace simtest {

struct Run {
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
};

// The program with its arguments, p_strInput on standard input and
// p_vecEnv added to the environment.
Run runProgram(const std::vector<std::string>& p_vecArgv, const std::string& p_strInput = "",
               const std::vector<std::string>& p_vecEnv = {});

// A program left running: its process and the file its standard output
// and error go to; finish waits for it and returns what runProgram does.
struct Background {
    int nPid = -1;
    std::string strOutput;
};
Background startProgram(const std::vector<std::string>& p_vecArgv, const std::string& p_strOutput,
                        const std::vector<std::string>& p_vecEnv = {});
Run finish(Background& p_stProgram);

// vtsim of this build (through the emulator on a cross build) at a fast
// pace: the library's one-second waits last 10 ms.
Run runVtsim(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput = "");
// The same at the camera's own pace.
Run runVtsimRealPace(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput = "");
std::vector<std::string> vtsimCommand();

// A line pattern: "{*}" stands for any text.
bool lineMatches(const std::string& p_strPattern, const std::string& p_strLine);

// The records of a scheme file; empty when there is none.
std::vector<KeyVal> schemeRecords(const std::string& p_strPath);
u32 valueOf(const std::vector<KeyVal>& p_vecRecords, u32 p_nKey);

// The shipped factory files (styles, module configuration, machine
// information) copied into p_strFolder, which must exist; false when one
// could not be.
bool copyShippedFactory(const std::string& p_strFolder);

// Every file below a folder with its bytes, for "nothing changed".
std::vector<std::pair<std::string, std::string>> snapshot(const std::string& p_strFolder);

}  // namespace simtest
