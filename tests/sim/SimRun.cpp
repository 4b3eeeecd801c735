/*
 * Runs vtsim and other programs as child processes for the tests, and reads back what they printed
 * and stored. There are two ways to start a child: runProgram feeds it input and returns its
 * captured output, while startProgram leaves it running and returns a Background that finish later
 * waits for. runVtsim adds a pace option and goes through runVtsimRealPace, which puts the command
 * from vtsimCommand in front and ends in runProgram. Separate helpers match printed lines, decode
 * scheme files and copy or snapshot folders.
 */
#include "SimRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ChildProgram.h"
#include "DeviceSandbox.h"

namespace simtest {

std::vector<std::string> Run::outLines() const { return vt::textLines(strOut); }
std::vector<std::string> Run::errLines() const { return vt::textLines(strErr); }

namespace {

// Starts the program with the files of p_vecFiles (descriptor, path; an
// empty path: the descriptor before it) and this environment with
// p_vecEnv added; the process, or -1 with *p_pnError set.
pid_t spawnWith(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
                const std::vector<std::pair<int, std::string>>& p_vecFiles, int* p_pnError)
{
    vt::CStrings objArgv(p_vecArgv);
    vt::CStrings objEnv(vt::environmentWith(p_vecEnv));
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    // The actions run in the child in list order, so a descriptor must be opened before the one
    // that duplicates it: {1, path} then {2, ""} sends standard error into the file of standard
    // output, at a shared write position.
    for (const auto& file : p_vecFiles) {
        if (file.second.empty())
            posix_spawn_file_actions_adddup2(&stActions, file.first - 1, file.first);
        else
            posix_spawn_file_actions_addopen(&stActions, file.first, file.second.c_str(),
                                             file.first == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // posix_spawnp returns the error number itself instead of setting errno. It looks the program
    // up in PATH, and p_vecArgv must hold at least the program's name.
    pid_t nChild = -1;
    *p_pnError = posix_spawnp(&nChild, objArgv.get()[0], &stActions, nullptr, objArgv.get(), objEnv.get());
    posix_spawn_file_actions_destroy(&stActions);
    return *p_pnError == 0 ? nChild : -1;
}

int exitStatusOf(pid_t p_nChild)
{
    int nStatus = 0;
    // A signal may interrupt the wait before the child has ended, so it is repeated.
    while (waitpid(p_nChild, &nStatus, 0) < 0 && errno == EINTR) {
    }
    // Exit codes stay below 256, so adding 1000 keeps signals apart: exit 3 gives 3, SIGKILL (9)
    // gives 1009.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1000 + WTERMSIG(nStatus);
}

}  // namespace

Run runProgram(const std::vector<std::string>& p_vecArgv, const std::string& p_strInput,
               const std::vector<std::string>& p_vecEnv)
{
    vt::ProgramRun stProgram = vt::runCaptured(p_vecArgv, vt::environmentWith(p_vecEnv), p_strInput);
    Run stRun;
    // On this path nStatus keeps its initial -1, which no exit code can equal, and strErr carries
    // the reason.
    if (!stProgram.ran()) {
        int nError = stProgram.nStartError != 0 ? stProgram.nStartError : stProgram.nWaitError;
        stRun.strErr = "cannot start " + p_vecArgv[0] + ": " + strerror(nError);
        return stRun;
    }
    stRun.nStatus = stProgram.status(1000);
    stRun.strOut = stProgram.strOut;
    stRun.strErr = stProgram.strErr;
    return stRun;
}

Background startProgram(const std::vector<std::string>& p_vecArgv, const std::string& p_strOutput,
                        const std::vector<std::string>& p_vecEnv)
{
    Background stProgram;
    stProgram.strOutput = p_strOutput;
    int nError = 0;
    stProgram.nPid = spawnWith(p_vecArgv, p_vecEnv, {{0, "/dev/null"}, {1, p_strOutput}, {2, ""}}, &nError);
    return stProgram;
}

Run finish(Background& p_stProgram)
{
    Run stRun;
    // A program that did not start, or was already finished, has no process to wait for; the
    // result keeps status -1.
    if (p_stProgram.nPid < 0)
        return stRun;
    stRun.nStatus = exitStatusOf(p_stProgram.nPid);
    // The process is reaped now and its number may be reused, so a second finish must not wait for
    // it.
    p_stProgram.nPid = -1;
    stRun.strOut = vt::readFile(p_stProgram.strOutput);
    return stRun;
}

std::vector<std::string> vtsimCommand()
{
    std::vector<std::string> vecArgv;
    std::string strEmulator = VT_EMULATOR;
    if (!strEmulator.empty())
        vecArgv.push_back(strEmulator);
    vecArgv.push_back(VTSIM_PATH);
    return vecArgv;
}

Run runVtsimRealPace(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput)
{
    std::vector<std::string> vecArgv = vtsimCommand();
    vecArgv.insert(vecArgv.end(), p_vecArgs.begin(), p_vecArgs.end());
    // A fixed time zone keeps local times independent of the host's setting.
    return runProgram(vecArgv, p_strInput, {"TZ=UTC0"});
}

Run runVtsim(const std::vector<std::string>& p_vecArgs, const std::string& p_strInput)
{
    std::vector<std::string> vecArgs = {"--wait-scale", "0.01"};
    vecArgs.insert(vecArgs.end(), p_vecArgs.begin(), p_vecArgs.end());
    return runVtsimRealPace(vecArgs, p_strInput);
}

// The text before the first mark must begin the line, each middle piece is taken at its leftmost
// place after the previous one, and the last must end the line. Leftmost is enough, as it leaves
// the most room for the rest.
bool lineMatches(const std::string& p_strPattern, const std::string& p_strLine)
{
    const std::string strAny = "{*}";
    size_t nPattern = 0;
    size_t nLine = 0;
    bool bFloating = false;
    for (;;) {
        size_t nNext = p_strPattern.find(strAny, nPattern);
        std::string strPiece =
            p_strPattern.substr(nPattern, nNext == std::string::npos ? std::string::npos : nNext - nPattern);
        if (nNext == std::string::npos) {
            // The last piece ends the line.
            if (!bFloating)
                return p_strLine.substr(nLine) == strPiece;
            // The size check stops the last piece from overlapping text already matched: "ab{*}ba"
            // refuses "aba", since 2 + 2 exceeds 3.
            return p_strLine.size() >= nLine + strPiece.size() &&
                   p_strLine.compare(p_strLine.size() - strPiece.size(), strPiece.size(), strPiece) == 0;
        }
        size_t nFound = bFloating ? p_strLine.find(strPiece, nLine) : nLine;
        if (nFound == std::string::npos || p_strLine.compare(nFound, strPiece.size(), strPiece) != 0)
            return false;
        nLine = nFound + strPiece.size();
        nPattern = nNext + strAny.size();
        bFloating = true;
    }
}

std::vector<KeyVal> schemeRecords(const std::string& p_strPath)
{
    std::string strBytes = vt::readFile(p_strPath);
    // The division drops an incomplete record at the end: with 8-byte records, 13 bytes give one.
    std::vector<KeyVal> vecRecords(strBytes.size() / sizeof(KeyVal));
    memcpy(vecRecords.data(), strBytes.data(), vecRecords.size() * sizeof(KeyVal));
    return vecRecords;
}

u32 valueOf(const std::vector<KeyVal>& p_vecRecords, u32 p_nKey)
{
    for (const KeyVal& stRecord : p_vecRecords)
        if (stRecord.key == p_nKey)
            return stRecord.value;
    // Zero can be a real setting, so a missing key gives this marker instead.
    return 0xDEADBEEF;
}

bool copyShippedFactory(const std::string& p_strFolder)
{
    for (const char* pszFile : {"Style.xml", "Style_dome.xml", "StyleDiversity.xml",
                                "StyleDiversity_dome.xml", "moduleConfig.xml", "machineinfo.ini"})
        if (!vt::copyFile(vt::sourcePath(std::string("data/device/") + pszFile), p_strFolder + "/" + pszFile))
            return false;
    return true;
}

std::vector<std::pair<std::string, std::string>> snapshot(const std::string& p_strFolder)
{
    std::vector<std::pair<std::string, std::string>> vecFiles;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(p_strFolder, ec))
        vecFiles.emplace_back(entry.path().string(),
                              entry.is_regular_file() ? vt::readFile(entry.path()) : "/");
    // Directory order is unspecified; sorting lets two snapshots be compared directly.
    std::sort(vecFiles.begin(), vecFiles.end());
    return vecFiles;
}

}  // namespace simtest
