#pragma once
// One script run as a test: a fresh device of its own (a new state folder,
// empty or a copy of a template), vtsim on it inside a device sandbox of
// its own, the script on standard input, its output kept, its time taken.
// Runs share nothing: each has its own folder, sandbox, /mnt, /hd1 and /tmp.

#include <string>
#include <vector>

#include "TestScript.h"

namespace vtsim_test {

struct RunSetup {
    std::string strSandbox;  // tools/sandbox
    std::string strVtsim;
    std::string strEmulator;  // in front of vtsim on a cross build
    std::string strStateTemplate;  // a state folder every device starts as; empty: the factory files
    std::string strFactory;  // handed to vtsim as --factory, when given
    std::string strProfile;  // handed to vtsim as --profile, when given
    bool bUpdateTraces = false;
    double dTimeout = 300;
};

struct ScriptResult {
    enum Outcome { Passed, Failed, Broken };
    Outcome eOutcome = Broken;
    int nStatus = -1;  // vtsim's exit status; -1 when it did not end by itself
    double dSeconds = 0;
    std::string strOut;
    std::string strErr;
    std::string strMessage;  // why it did not pass, in one line
};

ScriptResult runTestScript(const TestScript& p_stScript, const RunSetup& p_stSetup);

// The line of vtsim's errors that says why a run failed.
std::string failureLine(const std::string& p_strName, const std::string& p_strErr);

}  // namespace vtsim_test
