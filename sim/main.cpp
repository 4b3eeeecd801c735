// vtsim: the whole camera on a workstation. It plays the camera
// application: one sensor controller, a video module that prints what it
// is told, init with the module configuration, then commands from a
// script, the command line or an interactive prompt.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include "CheckCommand.h"
#include "DeviceState.h"
#include "Folders.h"
#include "PageService.h"
#include "SandboxGuard.h"
#include "Shell.h"
#include "SimDevice.h"
#include "TextParse.h"
#include "TraceRun.h"
#include "WebServer.h"

namespace {

// Printed to standard output by --help. The option names stand here and again in parseOptions, so
// a change to one needs the other.
const char* const kUsage =
    "usage: vtsim [OPTIONS] [COMMAND [ARGS...]]\n"
    "\n"
    "The camera's sensor service on a workstation: the real libvistune, driven as\n"
    "the camera application drives it, on the simulated ISP, with the real rtcsync\n"
    "on a simulated RTC bus. It runs only inside the device sandbox (tools/sandbox;\n"
    "start it with tools/vtsim): /mnt and /hd1 are the state folder's, /tmp is\n"
    "private, and the right to set the clock is gone. It never touches this\n"
    "machine's /mnt, /hd1, /tmp, /dev/i2c-* or its clock; the device clock it shows\n"
    "and sets is the simulated one.\n"
    "\n"
    "  -c \"CMD; CMD\"         run these commands and end\n"
    "  -f FILE               run the commands of FILE, one line each (- for\n"
    "                        standard input)\n"
    "  --script-name NAME    the name errors give for the script\n"
    "  --module-config FILE  module configuration instead of the device's\n"
    "                        /hd1/moduleConfig/moduleConfig.xml\n"
    "  --profile FILE        the simulated ISP's sensor profile\n"
    "  --factory DIR         the factory files a fresh device is seeded with\n"
    "  --wait-scale S        the library's waits last S times their span (default 1,\n"
    "                        the camera's pace: init takes a second)\n"
    "  --console MODE        the library's own prints: reports (default), on, off\n"
    "  --serve               serve the settings page for the whole run, beside the\n"
    "                        commands (see help serve); its address is printed\n"
    "  --port N              the port of --serve on 127.0.0.1 (default 0: a free one)\n"
    "  -q, --quiet           no start lines (the device, the module, init's\n"
    "                        notifications, which go to standard error)\n"
    "  --stepped             a test device: the device clock is stepped, and the\n"
    "                        sensor thread makes a pass only when the script waits\n"
    "                        (sleep, wait, watch), so a run does the same on every\n"
    "                        machine\n"
    "  --trace FILE          write what the camera did into FILE (implies --stepped)\n"
    "  --expect-trace FILE   compare that with FILE; a difference fails the run and\n"
    "                        is shown as a unified diff (implies --stepped)\n"
    "  --update-trace        with --expect-trace: rewrite FILE instead\n"
    "  -h, --help            this text\n"
    "\n"
    "vtsim check [--profile FILE] [--state DIR | FILES...] checks the factory files\n"
    "instead, without starting the device (vtsim check --help).\n"
    "\n"
    "With a COMMAND it runs that one command. Without -c, -f or COMMAND it reads\n"
    "commands from standard input: on a terminal with a prompt, line editing,\n"
    "history and tab completion; otherwise as a script. A script stops at the first\n"
    "line that fails, with its line number. 'help' lists the commands.\n"
    "\n"
    "Exit status: 0 when every command succeeded, 1 when one failed (a script line,\n"
    "an expectation, the trace), 2 for a command line it cannot follow or a device\n"
    "that cannot start, 130 when interrupted.\n";

// What the command line asked for, after parseOptions has checked how the parts combine. No more
// than one of -c, -f, --seed and a COMMAND is set; with none of them, the commands come from
// standard input.
struct Options {
    vtsim::SimOptions stSim;
    std::string strCommands;  // -c
    // Kept apart from the text because -c "" is still a mode of its own and must not fall through
    // to standard input.
    bool bCommands = false;
    // Empty stands for no -f, and "-" for standard input.
    std::string strScript;  // -f
    std::string strScriptName;
    // The COMMAND with its arguments, copied untouched from the first word that is not an option.
    std::vector<std::string> vecWords;
    vtsim::ConsoleMode eConsole = vtsim::ConsoleMode::Reports;
    bool bQuiet = false;
    bool bServe = false;
    int nPort = 0;
    // Prepares the device's state and ends; main deals with it before run, so no device is
    // started.
    bool bSeed = false;
    vtsim::TraceOptions stTrace;
};

// Ends the process, so callers need no return path. It is called while the command line is still
// being read, before there is a device to shut down.
[[noreturn]] void usageError(const std::string& p_strMessage)
{
    fprintf(stderr, "vtsim: %s (vtsim --help shows the options)\n", p_strMessage.c_str());
    exit(vtsim::kExitUsage);
}

// Reads options from left to right up to the first word that is not one, then checks the
// combinations. It does not come back after --help or a usage error.
Options parseOptions(int argc, char** argv)
{
    Options stOptions;
    // These built-in paths stand unless an option below replaces them.
    stOptions.stSim.strFactoryDir = VTSIM_FACTORY_DIR;
    stOptions.stSim.strProfile = VTSIM_PROFILE;
    stOptions.stSim.stRtcsync = {VTSIM_RTCSYNC, VTSIM_I2C_SIM, VTSIM_EMULATOR};
    int i = 1;
    // Takes the next argument and moves i onto it, so that the loop does not read it again as an
    // option. What it holds is not looked at: "-f -q" names a script called "-q".
    auto value = [&](const char* p_pszOption) -> std::string {
        if (i + 1 >= argc)
            usageError(std::string("missing the value of ") + p_pszOption);
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string strArg = argv[i];
        if (strArg == "-h" || strArg == "--help") {
            fputs(kUsage, stdout);
            exit(vtsim::kExitOk);
        } else if (strArg == "-q" || strArg == "--quiet") {
            stOptions.bQuiet = true;
        } else if (strArg == "-c") {
            stOptions.strCommands = value("-c");
            stOptions.bCommands = true;
        } else if (strArg == "-f") {
            stOptions.strScript = value("-f");
        } else if (strArg == "--script-name") {
            stOptions.strScriptName = value("--script-name");
        } else if (strArg == "--module-config") {
            stOptions.stSim.strModuleConfig = value("--module-config");
        } else if (strArg == "--profile") {
            stOptions.stSim.strProfile = value("--profile");
        } else if (strArg == "--factory") {
            stOptions.stSim.strFactoryDir = value("--factory");
        } else if (strArg == "--wait-scale") {
            // A SimError from reading the number is turned into a usage error, so that it ends the
            // program like any other command line mistake.
            try {
                stOptions.stSim.dWaitScale =
                    vtsim::requireDecimal(value("--wait-scale"), 100, "--wait-scale");
            } catch (const vtsim::SimError& e) {
                usageError(e.what());
            }
        } else if (strArg == "--seed") {
            stOptions.bSeed = true;
        } else if (strArg == "--stepped") {
            stOptions.stSim.bStepped = true;
        } else if (strArg == "--trace") {
            stOptions.stTrace.strTrace = value("--trace");
        } else if (strArg == "--expect-trace") {
            stOptions.stTrace.strExpect = value("--expect-trace");
        } else if (strArg == "--update-trace") {
            stOptions.stTrace.bUpdate = true;
        } else if (strArg == "--serve") {
            stOptions.bServe = true;
        } else if (strArg == "--port") {
            // 65535 is the highest port number there is; 0 stays allowed because it asks for a
            // free one.
            try {
                stOptions.nPort =
                    static_cast<int>(vtsim::requireInteger(value("--port"), 0, 65535, "--port"));
            } catch (const vtsim::SimError& e) {
                usageError(e.what());
            }
        } else if (strArg == "--console") {
            std::string strMode = value("--console");
            if (strMode == "on")
                stOptions.eConsole = vtsim::ConsoleMode::On;
            else if (strMode == "off")
                stOptions.eConsole = vtsim::ConsoleMode::Off;
            else if (strMode != "reports")
                usageError("--console: " + vtsim::quoted(strMode) + " is not on, off or reports");
        } else if (strArg.size() > 1 && strArg[0] == '-' && stOptions.vecWords.empty()) {
            // A lone "-" is too short for this test and becomes the first COMMAND word instead.
            usageError("unknown option " + strArg);
        } else {
            // Everything from here on belongs to the command. In "vtsim check --help" the loop
            // stops at "check", so --help reaches that command and not the branch at the top.
            stOptions.vecWords.assign(argv + i, argv + argc);
            break;
        }
    }
    // Counts the ways of saying what to run: -c together with -f makes 2 and is refused, while 0
    // is fine and leaves standard input as the source.
    int nModes = (stOptions.bCommands ? 1 : 0) + (stOptions.strScript.empty() ? 0 : 1) +
                 (stOptions.vecWords.empty() ? 0 : 1) + (stOptions.bSeed ? 1 : 0);
    if (nModes > 1)
        usageError("give one of -c, -f, --seed and a COMMAND");
    // A port of 0 equals the default, so it passes without --serve as well.
    if (stOptions.nPort != 0 && !stOptions.bServe)
        usageError("--port is the port of --serve");
    if (stOptions.stTrace.bUpdate && stOptions.stTrace.strExpect.empty())
        usageError("--update-trace rewrites the file of --expect-trace");
    // A trace is the same from run to run only on a test device.
    if (stOptions.stTrace.active())
        stOptions.stSim.bStepped = true;
    // The name that script errors are reported under: "stdin" for "-f -", otherwise the path as
    // typed. Without -f it stays empty here, and run fills in "stdin" when it reads standard
    // input.
    if (stOptions.strScriptName.empty())
        stOptions.strScriptName = stOptions.strScript == "-" ? "stdin" : stOptions.strScript;
    return stOptions;
}

// The settings page (sim/web) as the shell's page service: the front ends
// meet here, each over the device, neither knowing the other.
class WebPages : public vtsim::PageService {
public:
    // Keeps a reference, so the device must outlive this object. In run it is declared after the
    // device and is therefore destroyed first.
    explicit WebPages(vtsim::SimDevice& p_objDevice) : m_objDevice(p_objDevice) {}

    // Serves the run's page (--serve); throws SimError when it cannot.
    void serveForRun(int p_nPort) { m_pRunPage = open(p_nPort); }
    // Null until serveForRun has succeeded. The page stays owned by this object, so callers must
    // not keep the pointer beyond it.
    const vtsim::ServedPage* runPage() const override { return m_pRunPage.get(); }
    std::unique_ptr<vtsim::ServedPage> open(int p_nPort) override
    {
        // Each call makes a separate server over the same device. The caller owns the result, and
        // the server lives as long as that page does.
        return std::make_unique<Page>(m_objDevice, p_nPort);
    }

private:
    // Fits a WebServer to the ServedPage interface. The server is a member, so it comes and goes
    // with the page, and an exception from its constructor leaves open without a page having been
    // made.
    class Page : public vtsim::ServedPage {
    public:
        Page(vtsim::SimDevice& p_objDevice, int p_nPort) : m_objServer(p_objDevice, p_nPort) {}
        int port() const override { return m_objServer.port(); }
        std::string url() const override { return m_objServer.url(); }

    private:
        vtsim::WebServer m_objServer;
    };

    vtsim::SimDevice& m_objDevice;
    // Held here so that the page of --serve lasts until run returns, whichever way the commands
    // end.
    std::unique_ptr<vtsim::ServedPage> m_pRunPage;
};

// Why a file or folder cannot be read, empty when it can (or when none is
// named).
std::string unreadable(const std::string& p_strPath, bool p_bFolder)
{
    struct stat stInfo {};
    // No path is no problem: an option such as --module-config may be left out, and then there is
    // nothing to check.
    if (p_strPath.empty())
        return std::string();
    // access is tried only when stat succeeded, so errno belongs to the call that failed. stat
    // follows symbolic links, so a link to a folder counts as a folder below.
    if (stat(p_strPath.c_str(), &stInfo) != 0 || access(p_strPath.c_str(), R_OK) != 0)
        return std::string("cannot read it: ") + strerror(errno);
    // For a file the test is merely that it is no folder, so a pipe or a device node passes too.
    if (p_bFolder != S_ISDIR(stInfo.st_mode))
        return p_bFolder ? "it is no folder" : "it is a folder, not a file";
    return std::string();
}

// Prints the start lines: the state, the module, the ISP, then what is pending from the start and
// how long init took. run hands it the session on standard error and leaves it out with --quiet.
void banner(vtsim::Session& p_objSession, const vtsim::SimOptions& p_stOptions)
{
    vtsim::SimDevice& objDevice = p_objSession.device();
    const vtsim::StartInfo& stStart = objDevice.core().startInfo();
    // The name is empty when VTSIM_STATE is unset or empty.
    std::string strState =
        p_stOptions.strStateName.empty() ? "private to this run" : p_stOptions.strStateName;
    // Falls back to the folder the options give when the start information names no source.
    std::string strSeededFrom =
        stStart.strSeededFrom.empty() ? p_stOptions.strFactoryDir : stStart.strSeededFrom;
    p_objSession.line("vtsim: device state " + strState +
                      (stStart.bFirstStart
                           ? ": first start, seeded with the factory files of " + strSeededFrom
                           : ": as an earlier run left it"));
    p_objSession.line("vtsim: module " + std::to_string(stStart.nModuleId) + " of " +
                      stStart.strHardwareModel + " " + stStart.strHardwareCode + " (" +
                      stStart.strModuleFile + "): " + stStart.strDetail);
    p_objSession.line("vtsim: ISP " + stStart.strIspVersion + " (" + p_stOptions.strProfile + ")");
    if (objDevice.core().stepped())
        p_objSession.line("vtsim: a test device: the device clock is stepped (" +
                          objDevice.clock().describe() +
                          "): the sensor thread makes a pass only when the script waits, and init did not "
                          "wait its second");
    vtsim::DebugSign stSign = vtsim::readDebugSign();
    if (stSign.bPresent)
        p_objSession.line("vtsim: Debug.sign: debug level " + std::to_string(stSign.nLevel) +
                          ", assertions " + (stSign.bAssert ? "on" : "off"));
    // Comes before the init summary, so that pending output stands above the line that closes the
    // start.
    p_objSession.showPending();
    char szInit[160];
    // snprintf cuts the line at 159 characters, so a long scheme name shortens the text and does
    // not overrun the buffer.
    snprintf(szInit, sizeof(szInit), "%s%.2f s; scheme %s of %u user schemes, mode %s",
             vtsim::runline::kInitTook, stStart.dInitSeconds,
             p_objSession.schemeName(objDevice.core().scheme()).c_str(), objDevice.core().schemeSum(),
             objDevice.core().mode() == 1 ? "automatic" : "manual");
    p_objSession.line(szInit);
}

// Starts the device, runs the one source of commands the options chose and returns the exit
// status. The order of the locals matters because they are destroyed in reverse: the pages go
// first, then the start session, the detach guard and the command session, and the device last.
int run(const Options& p_stOptions, vtsim::TraceRun* p_pTrace)
{
    // A pointer, so that the device can be built inside the try block and still live until run
    // returns.
    std::unique_ptr<vtsim::SimDevice> pDevice;
    // A copy, because the options are const and the trace pointer is added here.
    vtsim::SimOptions stSim = p_stOptions.stSim;
    stSim.pTrace = p_pTrace != nullptr ? &p_pTrace->trace() : nullptr;
    try {
        // A device that cannot start ends the run with the usage status. main still passes that
        // status through the trace when one is active.
        pDevice = std::make_unique<vtsim::SimDevice>(stSim);
    } catch (const vtsim::SimError& e) {
        fprintf(stderr, "vtsim: %s\n", e.what());
        return vtsim::kExitUsage;
    }
    vtsim::Session objSession(*pDevice, pDevice->console().terminal(), pDevice->console().terminalIsTty());
    objSession.setConsoleMode(p_stOptions.eConsole);
    // The session ends before the device: its uinit is traced without it.
    struct Detach {
        vtsim::TraceRun* pTrace;
        ~Detach()
        {
            // Runs on every return below. The guard is declared after objSession and so goes
            // before it; without this the trace could be left with a pointer to a dead session
            // while the device shuts down.
            if (pTrace != nullptr)
                pTrace->attach(nullptr);
        }
    } stDetach{p_pTrace};
    if (p_pTrace != nullptr)
        p_pTrace->attach(&objSession);
    // The start lines go to standard error: standard output holds what the
    // commands answer, so "vtsim get KEY" prints the answer alone.
    vtsim::Session objStart(*pDevice, stderr, isatty(STDERR_FILENO) == 1);
    objStart.setConsoleMode(p_stOptions.eConsole);
    if (p_stOptions.bQuiet) {
        // Takes what the start left in both queues and drops it, so that it is not still waiting
        // when the first command runs.
        pDevice->events().take();
        pDevice->console().take();
    } else {
        banner(objStart, p_stOptions.stSim);
    }
    // Placed after the start, so an interrupt while the device is being built still meets the
    // handling that was there before.
    vtsim::catchInterrupts();
    WebPages objPages(*pDevice);
    // The session is given a pointer, not ownership; objPages stays a local of this function.
    objSession.setPages(&objPages);
    if (p_stOptions.bServe) {
        try {
            // The page is opened before the first command, so a script can count on it. If that
            // fails the run ends here and no command is carried out.
            objPages.serveForRun(p_stOptions.nPort);
        } catch (const vtsim::SimError& e) {
            fprintf(stderr, "vtsim: --serve: %s\n", e.what());
            return vtsim::kExitUsage;
        }
        vtsim::announcePage(objSession, *objPages.runPage());
    }
    // From here on the first source that applies is run and its status returned: -c, a COMMAND, a
    // script file, the prompt, and last standard input as a script. An empty -c still ends here
    // because the flag is tested, not the text.
    if (p_stOptions.bCommands)
        return vtsim::runCommands(objSession, p_stOptions.strCommands);
    if (!p_stOptions.vecWords.empty())
        return vtsim::runWords(objSession, p_stOptions.vecWords);
    if (!p_stOptions.strScript.empty() && p_stOptions.strScript != "-") {
        // main tested the path for reading, and for being a folder, before the device was started.
        std::ifstream objScript(p_stOptions.strScript);
        return vtsim::runScript(objSession, objScript, p_stOptions.strScriptName);
    }
    // The prompt needs both a terminal and no -f. "-f -" on a terminal is still read as a script,
    // with a script's rule of stopping at the first failure.
    if (p_stOptions.strScript.empty() && isatty(STDIN_FILENO)) {
        objStart.line("vtsim: help lists the commands; quit or Ctrl-D ends");
        // The launcher keeps the history in the state folder, beside the
        // device's own folders.
        const char* pszHistory = getenv("VTSIM_HISTORY");
        // Without the variable the history path is empty.
        return vtsim::runInteractive(objSession, pszHistory != nullptr ? pszHistory : "");
    }
    // Reached for "-f -" and for input that is piped or redirected. The name is empty here when
    // neither -f nor --script-name gave one.
    return vtsim::runScript(objSession, std::cin,
                            p_stOptions.strScriptName.empty() ? "stdin" : p_stOptions.strScriptName);
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the sandbox test, so --help and usage errors are answered outside the sandbox
    // too. The steps after it go from the sandbox to the working folder, then the paths, and the
    // device comes last.
    Options stOptions = parseOptions(argc, argv);
    // The simulator writes the camera's fixed paths and the library runs
    // "rm -rf" on some of them.
    std::string strSandboxProblem = vt::sandboxProblem();
    // An empty answer means there is no objection. Stopping here keeps the device from being
    // started, or its state from being prepared, on the machine's real paths.
    if (!strSandboxProblem.empty()) {
        fprintf(stderr, "vtsim: %s: start it with tools/vtsim\n", strSandboxProblem.c_str());
        return vtsim::kExitUsage;
    }
    // The launcher names the folder it was started in: relative paths are
    // the user's.
    const char* pszWorkDir = getenv("VTSIM_WORKDIR");
    // Must come before the path checks and before any file is opened, since relative names are
    // resolved against the folder entered here. When the variable is unset the current folder
    // stays.
    if (pszWorkDir != nullptr && chdir(pszWorkDir) != 0) {
        fprintf(stderr, "vtsim: cannot enter %s: %s\n", pszWorkDir, strerror(errno));
        return vtsim::kExitUsage;
    }
    // The files named on the command line are read where they lie; one
    // that cannot be read is refused with the reason, not taken for a
    // file that holds nothing.
    const struct {
        const char* pszOption;
        // A reference to the option's own string, which is fine because stOptions outlives the
        // table.
        const std::string& strPath;
        bool bFolder;
    } kNamed[] = {{"--profile", stOptions.stSim.strProfile, false},
                  {"--module-config", stOptions.stSim.strModuleConfig, false},
                  {"--factory", stOptions.stSim.strFactoryDir, true}};
    // Stops at the first problem. The built-in defaults are tested as well, so a message can name
    // an option the user did not type.
    for (const auto& stNamed : kNamed) {
        std::string strProblem = unreadable(stNamed.strPath, stNamed.bFolder);
        if (!strProblem.empty()) {
            fprintf(stderr, "vtsim: %s %s: %s\n", stNamed.pszOption, stNamed.strPath.c_str(),
                    strProblem.c_str());
            return vtsim::kExitUsage;
        }
    }
    // Handled before any device is started, with the words after "check" as its arguments. This
    // applies to a COMMAND alone: -c "check" goes to the shell's commands instead.
    if (!stOptions.vecWords.empty() && stOptions.vecWords[0] == "check")
        return vtsim::checkCommand({stOptions.vecWords.begin() + 1, stOptions.vecWords.end()},
                                   stOptions.stSim.strFactoryDir, stOptions.stSim.strProfile);
    // Tested here and not when the script is opened, so that a wrong path is refused before the
    // device has started.
    if (!stOptions.strScript.empty() && stOptions.strScript != "-" &&
        access(stOptions.strScript.c_str(), R_OK) != 0) {
        fprintf(stderr, "vtsim: cannot read the script %s: %s\n", stOptions.strScript.c_str(),
                strerror(errno));
        return vtsim::kExitUsage;
    }
    // Needs its own test because access also succeeds on a folder that can be read.
    if (!stOptions.strScript.empty() && vt::isFolder(stOptions.strScript)) {
        fprintf(stderr, "vtsim: the script %s is a folder, not a file of commands\n",
                stOptions.strScript.c_str());
        return vtsim::kExitUsage;
    }
    // Standard input is examined for "-f -", and when none of -f, -c and a COMMAND is given. If
    // fstat fails, as it does on a closed descriptor, this test raises no objection and the
    // program goes on.
    struct stat stInput {};
    if ((stOptions.strScript == "-" ||
         (stOptions.strScript.empty() && stOptions.vecWords.empty() && !stOptions.bCommands)) &&
        fstat(STDIN_FILENO, &stInput) == 0 && S_ISDIR(stInput.st_mode)) {
        fprintf(stderr, "vtsim: standard input is a folder, not a file of commands\n");
        return vtsim::kExitUsage;
    }
    const char* pszState = getenv("VTSIM_STATE");
    // An unset variable gives an empty name, which the start lines show as a state private to this
    // run.
    stOptions.stSim.strStateName = pszState != nullptr ? pszState : "";
    // Comes after the path checks and the state name because prepareDevice is given both the
    // factory folder and that name.
    if (stOptions.bSeed) {
        try {
            vtsim::prepareDevice(stOptions.stSim.strFactoryDir, stOptions.stSim.strStateName);
        } catch (const vtsim::SimError& e) {
            fprintf(stderr, "vtsim: %s\n", e.what());
            return vtsim::kExitUsage;
        }
        return vtsim::kExitOk;
    }
    vtsim::TraceRun objTrace(stOptions.stTrace);
    // The trace object exists in either case, but run gets null unless a trace option was given,
    // and then nothing is attached to it.
    int nStatus = run(stOptions, stOptions.stTrace.active() ? &objTrace : nullptr);
    // By now run has returned and the device is destroyed, so its shutdown is over before the
    // trace is finished. finish takes the run's status and gives the one to exit with, because a
    // trace that differs must fail a run whose commands succeeded.
    return stOptions.stTrace.active() ? objTrace.finish(nStatus) : nStatus;
}
