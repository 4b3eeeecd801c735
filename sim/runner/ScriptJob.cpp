/*
 * Runs test scripts in sandboxes and turns vtsim's exit status and error text into results.
 * prepare comes first: for each pair of factory and profile that a runnable script uses, it checks
 * the files and settles on a state folder to copy, noting failures in m_mapDevices. run then looks
 * its script's pair up there, copies that state into a job folder, starts vtsim on it and waits
 * with a time limit. These folders lie below one temporary folder, which lives as long as the
 * TestRun.
 */
#include "ScriptJob.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "Folders.h"
#include "VtsimRun.h"

namespace fs = std::filesystem;

namespace vtsim_test {

namespace {

fs::path makeRunFolder()
{
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-ended buffer and not the
    // string's constant text.
    std::string strPattern = fs::temp_directory_path().string() + "/vtsim-test.XXXXXX";
    std::vector<char> vecPattern(strPattern.begin(), strPattern.end());
    vecPattern.push_back('\0');
    if (mkdtemp(vecPattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for the tests in " + strPattern + ": " +
                                 strerror(errno));
    return fs::path(vecPattern.data());
}

// A device's folders as another's: its mnt/ and hd1/ copied, nothing
// synced (the copy is thrown away with the run).
void copyDevice(const fs::path& p_objFrom, const fs::path& p_objTo)
{
    for (const char* pszPart : {"mnt", "hd1"}) {
        fs::path objFrom = p_objFrom / pszPart;
        if (!fs::is_directory(objFrom))
            throw std::runtime_error(p_objFrom.string() + " is no state folder: it has no " + pszPart + "/");
        // The target folders already exist, made by makeFolders, so the contents are merged into
        // them. Links are copied as links; following them would copy whatever they point to.
        fs::copy(objFrom, p_objTo / pszPart, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

std::string firstLineWith(const std::string& p_strText, const std::string& p_strMark)
{
    std::istringstream objIn(p_strText);
    for (std::string strLine; std::getline(objIn, strLine);)
        if (strLine.find(p_strMark) != std::string::npos)
            return strLine;
    return std::string();
}

// Empty lines are passed over, so blank lines at the end don't hide the last message. Text without
// any other line gives an empty string.
std::string lastLine(const std::string& p_strText)
{
    std::istringstream objIn(p_strText);
    std::string strLast;
    for (std::string strLine; std::getline(objIn, strLine);)
        if (!strLine.empty())
            strLast = strLine;
    return strLast;
}

const std::string kProgram = vtsim::runline::kProgram;

std::string withoutProgram(const std::string& p_strLine)
{
    return p_strLine.rfind(kProgram, 0) == 0 ? p_strLine.substr(kProgram.size()) : p_strLine;
}

// The line of vtsim's errors that says why a run failed, without the
// program's name before it.
std::string failureLine(const std::string& p_strName, const std::string& p_strErr)
{
    // The first line that matches wins. For a script named "a", "a:3: x" is returned whole, and
    // the same line with kProgram before it is returned as "a:3: x" too. If nothing matches, the
    // last line that isn't empty has to do.
    const std::string strAt = p_strName + ":";
    std::istringstream objIn(p_strErr);
    std::string strLine;
    while (std::getline(objIn, strLine)) {
        if (strLine.rfind(strAt, 0) == 0)
            return strLine;
        // The same length is cut whichever mark matched, so kTraceDiffers and kNoTrace have to
        // begin with kProgram.
        if (strLine.rfind(kProgram + strAt, 0) == 0 || strLine.rfind(vtsim::runline::kTraceDiffers, 0) == 0 ||
            strLine.rfind(vtsim::runline::kNoTrace, 0) == 0)
            return strLine.substr(kProgram.size());
    }
    return withoutProgram(lastLine(p_strErr));
}

std::string folderOf(const std::string& p_strPath) { return fs::path(p_strPath).parent_path().string(); }

}  // namespace

// A script that passes against its expectation fails the run, while an expected failure does not.
bool failsTheRun(ScriptResult::Outcome p_eOutcome)
{
    return p_eOutcome == ScriptResult::Failed || p_eOutcome == ScriptResult::Broken ||
           p_eOutcome == ScriptResult::UnexpectedPass;
}

// The script's own choice wins over the setup's. An empty result means that neither names one; a
// script can't use an empty value to switch the setup's factory off. profileOf follows the same
// rule.
std::string factoryOf(const TestScript& p_stScript, const RunSetup& p_stSetup)
{
    return p_stScript.strFactory.empty() ? p_stSetup.strFactory : p_stScript.strFactory;
}

std::string profileOf(const TestScript& p_stScript, const RunSetup& p_stSetup)
{
    return p_stScript.strProfile.empty() ? p_stSetup.strProfile : p_stScript.strProfile;
}

TestRun::TestRun(const RunSetup& p_stSetup, Watchdog& p_objWatchdog)
    : m_stSetup(p_stSetup), m_objWatchdog(p_objWatchdog), m_objSandbox(p_stSetup.strSandbox),
      m_strFolder(makeRunFolder().string())
{
}

TestRun::~TestRun()
{
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program.
    std::error_code objError;
    fs::remove_all(m_strFolder, objError);
}

// Used by prepare for its check and seed runs. What vtsim leaves in p_strFolder/state stays there,
// which is how a seeded state becomes a template. The emulator, if one is set, goes before vtsim
// so that it starts it.
int TestRun::runVtsim(const std::vector<std::string>& p_vecArgs, const std::vector<Bind>& p_vecBinds,
                      const std::string& p_strFolder, const std::string& p_strOutput)
{
    std::string strState = p_strFolder + "/state", strScratch = p_strFolder + "/scratch";
    SandboxStarter::makeFolders(strState, strScratch);
    std::vector<std::string> vecCommand =
        m_objSandbox.command(p_vecBinds, strState, strScratch, m_objWatchdog);
    if (!m_stSetup.strEmulator.empty())
        vecCommand.push_back(m_stSetup.strEmulator);
    vecCommand.push_back(m_stSetup.strVtsim);
    vecCommand.insert(vecCommand.end(), p_vecArgs.begin(), p_vecArgs.end());
    // Inside, /tmp is the sandbox's own.
    return runToEnd(vecCommand, environmentWith("/tmp"), p_strOutput, m_objWatchdog);
}

// Adds an empty entry for a new pair, so it is for prepare only; run uses at(), which leaves the
// map unchanged.
TestRun::Device& TestRun::deviceOf(const std::string& p_strFactory, const std::string& p_strProfile)
{
    return m_mapDevices[{p_strFactory, p_strProfile}];
}

void TestRun::prepare(const std::vector<TestScript>& p_vecScripts)
{
    // Keyed by factory alone, since the profile is not passed to --seed.
    std::map<std::string, Device> mapSeeded;
    for (const TestScript& stScript : p_vecScripts) {
        // These scripts bring in no device. Calling run for one would throw from at() unless
        // another script uses the same pair.
        if (!stScript.strProblem.empty() || !stScript.strSkip.empty())
            continue;
        std::string strFactory = factoryOf(stScript, m_stSetup), strProfile = profileOf(stScript, m_stSetup);
        if (m_mapDevices.count({strFactory, strProfile}) != 0)
            continue;
        // The reference stays valid while more pairs are added, as a std::map doesn't move its
        // elements. The new entry is already counted in the size below, so the first folder is
        // device-1 and no number comes twice.
        Device& stDevice = deviceOf(strFactory, strProfile);
        std::string strFolder = m_strFolder + "/device-" + std::to_string(m_mapDevices.size());
        std::vector<std::string> vecFactory;
        if (!strFactory.empty())
            vecFactory = {"--factory", strFactory};
        std::vector<std::string> vecProfile;
        if (!strProfile.empty())
            vecProfile = {"--profile", strProfile};
        try {
            std::vector<std::string> vecReads;
            if (!strFactory.empty())
                vecReads.push_back(strFactory);
            if (!strProfile.empty())
                vecReads.push_back(folderOf(strProfile));
            std::vector<Bind> vecBinds = bindsFor(vecReads, {});
            // Files the camera would refuse make every script on them
            // broken, with what the check found.
            if (!strFactory.empty() || !strProfile.empty()) {
                std::vector<std::string> vecArgs = vecFactory;
                vecArgs.insert(vecArgs.end(), vecProfile.begin(), vecProfile.end());
                vecArgs.push_back("check");
                // The check gets a folder of its own, so whatever it writes can't end up in the
                // state that is seeded later.
                int nStatus = runVtsim(vecArgs, vecBinds, strFolder + "-check", strFolder + "-check.out");
                std::string strOutput = vt::readFile(strFolder + "-check.out");
                // This status means the files were judged and refused, so the first error line is
                // quoted. Any other status except success means the check itself didn't work, and
                // the last line is the better clue.
                if (nStatus == vtsim::kExitFailed) {
                    stDevice.strBroken =
                        "vtsim check refuses the factory files: " + firstLineWith(strOutput, ": error: ");
                    stDevice.strDetail = strOutput;
                    continue;
                }
                if (nStatus != vtsim::kExitOk) {
                    stDevice.strBroken =
                        "vtsim check cannot check the factory files: " + withoutProgram(lastLine(strOutput));
                    stDevice.strDetail = strOutput;
                    continue;
                }
            }
            // A given template replaces seeding but not the check above. Its layout is tested only
            // when copyDevice uses it.
            if (!m_stSetup.strStateTemplate.empty()) {
                stDevice.strTemplate = m_stSetup.strStateTemplate;
                continue;
            }
            // Each set of factory files is seeded once; every device of
            // it starts as a copy.
            auto itSeeded = mapSeeded.find(strFactory);
            if (itSeeded == mapSeeded.end()) {
                Device stSeeded;
                std::vector<std::string> vecArgs = {"--seed"};
                vecArgs.insert(vecArgs.end(), vecFactory.begin(), vecFactory.end());
                int nStatus = runVtsim(vecArgs, vecBinds, strFolder, strFolder + "-seed.out");
                std::string strOutput = vt::readFile(strFolder + "-seed.out");
                // Set even if seeding failed; run looks at strBroken first and then never touches
                // the template.
                stSeeded.strTemplate = strFolder + "/state";
                if (nStatus != vtsim::kExitOk) {
                    stSeeded.strBroken =
                        "the device cannot be seeded: " + withoutProgram(lastLine(strOutput));
                    stSeeded.strDetail = strOutput;
                }
                // A failed seeding is stored as well, so other profiles with this factory get the
                // same message without another try. An exception from runVtsim skips this, and the
                // next such pair tries again.
                itSeeded = mapSeeded.emplace(strFactory, stSeeded).first;
            }
            // Copies the template path and any failure. With one factory and two profiles, both
            // devices point to device-1/state if device-1 was the pair that seeded it.
            stDevice = itSeeded->second;
        } catch (const std::exception& e) {
            // Only this pair is marked broken; the loop goes on with the others.
            stDevice.strBroken = e.what();
        }
    }
}

ScriptResult TestRun::run(const TestScript& p_stScript, unsigned p_nJob)
{
    ScriptResult stResult;
    auto objBegin = std::chrono::steady_clock::now();
    std::string strFactory = factoryOf(p_stScript, m_stSetup), strProfile = profileOf(p_stScript, m_stSetup);
    // Throws std::out_of_range if prepare has not seen this pair.
    const Device& stDevice = m_mapDevices.at({strFactory, strProfile});
    if (!stDevice.strBroken.empty()) {
        // eOutcome keeps the initial value that ScriptResult gives it, here and on the other paths
        // that don't set it.
        stResult.strMessage = stDevice.strBroken;
        stResult.strErr = stDevice.strDetail;
        return stResult;
    }
    std::string strFolder = m_strFolder + "/job-" + std::to_string(p_nJob);
    std::string strOut = strFolder + "/out", strErr = strFolder + "/err";
    // The name passed here is the one failureLine later looks for at the start of vtsim's error
    // lines.
    std::vector<std::string> vecArgs = {"--stepped", "--script-name", p_stScript.strName, "-f", "-"};
    std::vector<std::string> vecReads, vecWrites;
    if (!p_stScript.strTrace.empty()) {
        vecArgs.insert(vecArgs.end(), {"--expect-trace", p_stScript.strTrace});
        std::string strTraceFolder = folderOf(p_stScript.strTrace);
        if (m_stSetup.bUpdateTraces) {
            vecArgs.push_back("--update-trace");
            // The name is a path below the script's folder: its subfolders
            // may be made there.
            std::error_code objError;
            // A failure is ignored at this point; the folder is listed as writable either way.
            fs::create_directories(strTraceFolder, objError);
            vecWrites.push_back(strTraceFolder);
        } else if (fs::is_directory(strTraceFolder)) {
            // A trace folder that doesn't exist is left out of the binds, and the script is still
            // run.
            vecReads.push_back(strTraceFolder);
        }
    }
    if (!strFactory.empty()) {
        vecArgs.insert(vecArgs.end(), {"--factory", strFactory});
        vecReads.push_back(strFactory);
    }
    if (!strProfile.empty()) {
        vecArgs.insert(vecArgs.end(), {"--profile", strProfile});
        vecReads.push_back(folderOf(strProfile));
    }
    // Zero or a negative value in the script means the setup's limit.
    double dTimeout = p_stScript.dTimeout > 0 ? p_stScript.dTimeout : m_stSetup.dTimeout;
    try {
        std::string strState = strFolder + "/state", strScratch = strFolder + "/scratch";
        // Must come before copyDevice, which copies into these folders, and before command, which
        // may write a file next to the scratch folder.
        SandboxStarter::makeFolders(strState, strScratch);
        copyDevice(stDevice.strTemplate, strState);
        std::vector<std::string> vecCommand =
            m_objSandbox.command(bindsFor(vecReads, vecWrites), strState, strScratch, m_objWatchdog);
        if (!m_stSetup.strEmulator.empty())
            vecCommand.push_back(m_stSetup.strEmulator);
        vecCommand.push_back(m_stSetup.strVtsim);
        vecCommand.insert(vecCommand.end(), vecArgs.begin(), vecArgs.end());
        // runVtsim doesn't fit here: the state has to be filled between making the folders and the
        // start, output and errors go to separate files, and the wait has a time limit.
        pid_t nChild = startChild(vecCommand, environmentWith("/tmp"), {p_stScript.strPath, strOut, strErr});
        stResult.nStatus = m_objWatchdog.wait(nChild, dTimeout);
    } catch (const std::exception& e) {
        // No return yet, so that any output is still collected and the job folder is removed; the
        // check of strMessage further down ends the method.
        stResult.strMessage = e.what();
    }
    // Both files lie in the job folder, so they must be read before it is removed.
    stResult.strOut = vt::readFile(strOut);
    stResult.strErr = vt::readFile(strErr);
    std::error_code objError;
    fs::remove_all(strFolder, objError);
    // The time covers copying the device and removing the folder, not just vtsim's run.
    stResult.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - objBegin).count();
    if (!stResult.strMessage.empty())
        return stResult;
    bool bXfail = !p_stScript.strXfail.empty();
    if (stResult.nStatus == vtsim::kExitOk) {
        stResult.eOutcome = bXfail ? ScriptResult::UnexpectedPass : ScriptResult::Passed;
        if (bXfail)
            stResult.strMessage = "passed, but is expected to fail: " + p_stScript.strXfail;
    } else if (stResult.nStatus < 0) {
        char szWhy[64];
        // A limit of 0.5 gives "no end within 0.5 s: ended".
        snprintf(szWhy, sizeof(szWhy), "no end within %g s: ended", dTimeout);
        stResult.strMessage = szWhy;
    } else {
        // Only kExitFailed can satisfy an expected failure. Any other status that gets here is
        // Broken, even for a script marked as expected to fail, so a run that went wrong in
        // another way isn't taken for the awaited one.
        stResult.eOutcome = stResult.nStatus != vtsim::kExitFailed ? ScriptResult::Broken
                            : bXfail                               ? ScriptResult::ExpectedFailure
                                                                   : ScriptResult::Failed;
        stResult.strMessage = failureLine(p_stScript.strName, stResult.strErr);
        // Happens when vtsim wrote no error text; the status is then all there is to report.
        if (stResult.strMessage.empty())
            stResult.strMessage = "exit status " + std::to_string(stResult.nStatus);
    }
    return stResult;
}

}  // namespace vtsim_test
