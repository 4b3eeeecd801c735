#pragma once
// One script run as a test: a fresh device of its own (a copy of a device
// seeded once for its factory files, or of a state template), vtsim on it
// inside a device sandbox of its own, the script on standard input, its
// output kept, its time taken. Runs share nothing: each has its own
// folder, sandbox, /mnt, /hd1 and /tmp.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SandboxStart.h"
#include "TestScript.h"

namespace vtsim_test {

struct RunSetup {
    std::string strSandbox;  // tools/sandbox
    std::string strVtsim;
    std::string strEmulator;  // in front of vtsim on a cross build
    std::string strShippedFactory;  // data/device: the factory files vtsim seeds with by default
    std::string strStateTemplate;  // a state folder every device starts as; empty: a seeded device
    std::string strFactory;  // --factory, absolute; empty: the shipped files
    std::string strProfile;  // --profile, absolute; empty: vtsim's own
    bool bUpdateTraces = false;
    double dTimeout = 300;
};

struct ScriptResult {
    enum Outcome {
        Passed,
        Failed,
        Broken,  // the run itself broke: a header, the device, a timeout, a crash
        Skipped,  // "# skip:"
        ExpectedFailure,  // "# xfail:" and it failed
        UnexpectedPass,  // "# xfail:" and it passed
    };
    Outcome eOutcome = Broken;
    int nStatus = -1;  // vtsim's exit status; -1 when it did not end by itself
    double dSeconds = 0;
    std::string strOut;
    std::string strErr;
    std::string strMessage;  // what became of it, in one line
};

// A verdict that fails the run.
bool failsTheRun(ScriptResult::Outcome p_eOutcome);

// The factory files and profile a script's device gets: its headers, else
// the command line's.
std::string factoryOf(const TestScript& p_stScript, const RunSetup& p_stSetup);
std::string profileOf(const TestScript& p_stScript, const RunSetup& p_stSetup);

// What the scripts of a run share: the watchdog, the sandboxes' command,
// the devices seeded once per set of factory files and the verdicts of
// vtsim check on the factory files and profiles the user named. Made in
// a folder of its own below TMPDIR, removed with it.
class TestRun {
public:
    TestRun(const RunSetup& p_stSetup, Watchdog& p_objWatchdog);
    ~TestRun();
    TestRun(const TestRun&) = delete;
    TestRun& operator=(const TestRun&) = delete;

    const RunSetup& setup() const { return m_stSetup; }

    // Seeds and checks what the scripts need, before any of them runs.
    void prepare(const std::vector<TestScript>& p_vecScripts);

    // Runs the script (its headers already read; not one to skip).
    ScriptResult run(const TestScript& p_stScript, unsigned p_nJob);

private:
    struct Device {
        std::string strTemplate;  // mnt/ and hd1/ every device of it starts as
        std::string strBroken;  // why no device of it can run, in one line; empty when it can
        std::string strDetail;  // what the seeding or the check printed
    };
    // Runs vtsim inside a fresh sandbox to its end; its exit status.
    int runVtsim(const std::vector<std::string>& p_vecArgs, const std::vector<Bind>& p_vecBinds,
                 const std::string& p_strFolder, const std::string& p_strOutput);
    Device& deviceOf(const std::string& p_strFactory, const std::string& p_strProfile);

    RunSetup m_stSetup;
    Watchdog& m_objWatchdog;
    SandboxStarter m_objSandbox;
    std::string m_strFolder;
    // Filled by prepare before the workers start; read only afterwards.
    std::map<std::pair<std::string, std::string>, Device> m_mapDevices;
};

}  // namespace vtsim_test
