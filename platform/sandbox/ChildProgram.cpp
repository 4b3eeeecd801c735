#include "ChildProgram.h"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

std::vector<std::string> environmentWith(const std::vector<std::string>& p_vecAdded)
{
    std::vector<std::string> vecEnv;
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry)
        vecEnv.push_back(*ppEntry);
    vecEnv.insert(vecEnv.end(), p_vecAdded.begin(), p_vecAdded.end());
    return vecEnv;
}

int ProgramRun::status(int p_nSignalBase) const
{
    return WIFEXITED(nWaitStatus) ? WEXITSTATUS(nWaitStatus) : p_nSignalBase + WTERMSIG(nWaitStatus);
}

namespace {

// A file in memory for one stream of the child; closed with the object.
class StreamFile {
public:
    explicit StreamFile(const char* p_pszName) : m_nFd(memfd_create(p_pszName, MFD_CLOEXEC)) {}
    ~StreamFile()
    {
        if (m_nFd >= 0)
            close(m_nFd);
    }
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;

    int fd() const { return m_nFd; }

    // Writes the text and goes back to its start, for the child to read.
    bool fill(const std::string& p_strText)
    {
        for (size_t nDone = 0; nDone < p_strText.size();) {
            ssize_t nWritten = write(m_nFd, p_strText.data() + nDone, p_strText.size() - nDone);
            if (nWritten < 0 && errno == EINTR)
                continue;
            if (nWritten <= 0)
                return false;
            nDone += static_cast<size_t>(nWritten);
        }
        return lseek(m_nFd, 0, SEEK_SET) == 0;
    }

    // Everything the child wrote.
    std::string text() const
    {
        std::string strText;
        char szBuffer[65536];
        for (off_t nAt = 0;;) {
            ssize_t nRead = pread(m_nFd, szBuffer, sizeof(szBuffer), nAt);
            if (nRead < 0 && errno == EINTR)
                continue;
            if (nRead <= 0)
                return strText;
            strText.append(szBuffer, static_cast<size_t>(nRead));
            nAt += nRead;
        }
    }

private:
    int m_nFd;
};

// The file that starts for p_strName as posix_spawnp would find it: the
// name itself when it holds a slash, else the first executable of that
// name on PATH. Looked for before the start, since where the child is a
// copy rather than a vfork (an emulator such as qemu-user) a failed exec
// is only an exit status of 127 and not the start's error. 0 or errno.
int findProgram(const std::string& p_strName, std::string& p_strPath)
{
    if (p_strName.find('/') != std::string::npos) {
        p_strPath = p_strName;
        return access(p_strName.c_str(), X_OK) == 0 ? 0 : errno;
    }
    const char* pszPath = getenv("PATH");
    std::string strDirs = pszPath != nullptr ? pszPath : "/bin:/usr/bin";
    int nError = ENOENT;
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = strDirs.find(':', nStart);
        std::string strDir =
            strDirs.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        std::string strCandidate = (strDir.empty() ? std::string(".") : strDir) + "/" + p_strName;
        if (access(strCandidate.c_str(), X_OK) == 0) {
            p_strPath = strCandidate;
            return 0;
        }
        if (errno == EACCES)
            nError = EACCES;
        if (nEnd == std::string::npos)
            return nError;
        nStart = nEnd + 1;
    }
}

}  // namespace

ProgramRun runCaptured(const std::vector<std::string>& p_vecArgv, const std::vector<std::string>& p_vecEnv,
                       const std::string& p_strInput, bool p_bNoInput)
{
    ProgramRun stRun;
    if (p_vecArgv.empty()) {
        stRun.nStartError = EINVAL;
        return stRun;
    }
    StreamFile objIn("stdin"), objOut("stdout"), objErr("stderr");
    if (objIn.fd() < 0 || objOut.fd() < 0 || objErr.fd() < 0 || !objIn.fill(p_strInput)) {
        stRun.nStartError = errno != 0 ? errno : EIO;
        return stRun;
    }
    // The copies on 0, 1 and 2 stay open in the program; the files' own
    // descriptors close on exec.
    posix_spawn_file_actions_t stActions;
    posix_spawn_file_actions_init(&stActions);
    if (p_bNoInput)
        posix_spawn_file_actions_addclose(&stActions, STDIN_FILENO);
    else
        posix_spawn_file_actions_adddup2(&stActions, objIn.fd(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&stActions, objOut.fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&stActions, objErr.fd(), STDERR_FILENO);
    CStrings objArgv(p_vecArgv), objEnv(p_vecEnv);
    pid_t nChild = -1;
    std::string strProgram;
    stRun.nStartError = findProgram(p_vecArgv[0], strProgram);
    if (stRun.nStartError == 0)
        stRun.nStartError =
            posix_spawn(&nChild, strProgram.c_str(), &stActions, nullptr, objArgv.get(), objEnv.get());
    posix_spawn_file_actions_destroy(&stActions);
    if (stRun.nStartError != 0)
        return stRun;
    while (waitpid(nChild, &stRun.nWaitStatus, 0) < 0) {
        if (errno != EINTR) {
            stRun.nWaitError = errno;
            return stRun;
        }
    }
    stRun.strOut = objOut.text();
    stRun.strErr = objErr.text();
    return stRun;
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
