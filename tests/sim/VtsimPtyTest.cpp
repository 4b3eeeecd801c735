// The interactive shell on a pseudo-terminal, as a person meets it: the
// prompt, tab completion of a KEY_ name and of a choice name (after a key
// named or numbered), a command's answer, the end with Ctrl-D (held back
// once for unsaved changes), and the history the next run finds.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "ChildProgram.h"
#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

class Terminal {
public:
    // p_strHistory: the file the shell keeps its history in, if any.
    explicit Terminal(const std::string& p_strHistory = "")
    {
        std::vector<std::string> vecArgv = simtest::vtsimCommand();
        vecArgv.insert(vecArgv.end(), {"--wait-scale", "0.01"});
        vt::CStrings objArgv(vecArgv);
        m_nChild = forkpty(&m_nMaster, nullptr, nullptr, nullptr);
        if (m_nChild == 0) {
            setenv("TERM", "dumb", 1);
            if (!p_strHistory.empty())
                setenv("VTSIM_HISTORY", p_strHistory.c_str(), 1);
            execvp(objArgv.get()[0], objArgv.get());
            _exit(127);
        }
    }

    ~Terminal()
    {
        if (m_nChild > 0 && !m_bReaped) {
            kill(m_nChild, SIGKILL);
            waitpid(m_nChild, nullptr, 0);
        }
        if (m_nMaster >= 0)
            close(m_nMaster);
    }

    bool started() const { return m_nChild > 0; }

    void type(const std::string& p_strKeys)
    {
        ASSERT_EQ(static_cast<ssize_t>(p_strKeys.size()),
                  write(m_nMaster, p_strKeys.data(), p_strKeys.size()));
    }

    // Everything shown until p_strWanted appears (or 20 s pass); what was
    // shown before is dropped from the screen kept.
    bool waitFor(const std::string& p_strWanted)
    {
        auto objEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < objEnd) {
            size_t nAt = m_strScreen.find(p_strWanted);
            if (nAt != std::string::npos) {
                m_strShown = m_strScreen.substr(0, nAt + p_strWanted.size());
                m_strScreen.erase(0, nAt + p_strWanted.size());
                return true;
            }
            pollfd stFd{m_nMaster, POLLIN, 0};
            if (poll(&stFd, 1, 100) <= 0)
                continue;
            char szBuffer[4096];
            ssize_t nRead = read(m_nMaster, szBuffer, sizeof(szBuffer));
            if (nRead <= 0)
                break;
            m_strScreen.append(szBuffer, static_cast<size_t>(nRead));
        }
        m_strShown = m_strScreen;
        return false;
    }

    const std::string& shown() const { return m_strShown; }

    // Waits up to 20 s for the end, reading what is still shown meanwhile.
    int exitStatus()
    {
        auto objEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < objEnd) {
            int nStatus = 0;
            if (waitpid(m_nChild, &nStatus, WNOHANG) == m_nChild) {
                m_bReaped = true;
                return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 1000 + WTERMSIG(nStatus);
            }
            pollfd stFd{m_nMaster, POLLIN, 0};
            char szBuffer[4096];
            if (poll(&stFd, 1, 50) > 0 && read(m_nMaster, szBuffer, sizeof(szBuffer)) <= 0)
                usleep(50000);
        }
        return -1;
    }

private:
    int m_nMaster = -1;
    pid_t m_nChild = -1;
    bool m_bReaped = false;
    std::string m_strScreen;
    std::string m_strShown;
};

TEST(VtsimInteractive, PromptCompletionAndACommand)
{
    vt::clearDevice();
    Terminal objTerminal;
    ASSERT_TRUE(objTerminal.started());
    ASSERT_TRUE(objTerminal.waitFor("vtsim> ")) << objTerminal.shown();
    EXPECT_NE(std::string::npos, objTerminal.shown().find("help lists the commands"));

    objTerminal.type("set KEY_BRIGH\t");
    EXPECT_TRUE(objTerminal.waitFor("set KEY_BRIGHTNESS ")) << objTerminal.shown();
    objTerminal.type("61\r");
    EXPECT_TRUE(objTerminal.waitFor("KEY_BRIGHTNESS (34) = 61, stored in scheme 0")) << objTerminal.shown();
    ASSERT_TRUE(objTerminal.waitFor("vtsim> "));

    // After a key, by name or number, the choices of its style.
    for (const char* pszKey : {"KEY_GAMMA", "2528"}) {
        objTerminal.type(std::string("set ") + pszKey + " ids_gamma_l\t");
        EXPECT_TRUE(objTerminal.waitFor("IDS_GAMMA_L")) << pszKey << ": " << objTerminal.shown();
        objTerminal.type("\x15");  // the line is dropped again
    }
    objTerminal.type("get brightness\r");
    EXPECT_TRUE(objTerminal.waitFor("KEY_BRIGHTNESS (34) = 61  (scheme 0)")) << objTerminal.shown();

    objTerminal.type("flsh\r");
    EXPECT_TRUE(objTerminal.waitFor("unknown command 'flsh' (did you mean flush?)")) << objTerminal.shown();
    ASSERT_TRUE(objTerminal.waitFor("vtsim> "));
    // The 61 is not saved: the first Ctrl-D says so, the second ends.
    objTerminal.type("\x04");
    EXPECT_TRUE(objTerminal.waitFor("vtsim: scheme 0 has unsaved changes (KEY_BRIGHTNESS (34)): flush saves "
                                    "them; quit again to leave without them"))
        << objTerminal.shown();
    ASSERT_TRUE(objTerminal.waitFor("vtsim> "));
    objTerminal.type("\x04");
    EXPECT_EQ(0, objTerminal.exitStatus());
}

TEST(VtsimInteractive, QuitWithoutUnsavedChangesEndsAtOnce)
{
    vt::clearDevice();
    Terminal objTerminal;
    ASSERT_TRUE(objTerminal.waitFor("vtsim> ")) << objTerminal.shown();
    objTerminal.type("set KEY_BRIGHTNESS 62; flush\r");
    EXPECT_TRUE(objTerminal.waitFor("scheme 0 saved to /mnt/mtd/code/config_file/sensor0.cfg"))
        << objTerminal.shown();
    objTerminal.type("quit\r");
    EXPECT_EQ(0, objTerminal.exitStatus());
}

TEST(VtsimInteractive, TheHistoryOutlivesTheRun)
{
    vt::clearDevice();
    const std::string strHistory = "/tmp/vtsim.history";
    {
        Terminal objTerminal(strHistory);
        ASSERT_TRUE(objTerminal.waitFor("vtsim> ")) << objTerminal.shown();
        objTerminal.type("get KEY_CONTRAST\r");
        ASSERT_TRUE(objTerminal.waitFor("KEY_CONTRAST (2353) = ")) << objTerminal.shown();
        ASSERT_TRUE(objTerminal.waitFor("vtsim> "));
        objTerminal.type("\x04");
        EXPECT_EQ(0, objTerminal.exitStatus());
    }
    EXPECT_EQ("get KEY_CONTRAST\n", vt::readFile(strHistory));
    Terminal objTerminal(strHistory);
    ASSERT_TRUE(objTerminal.waitFor("vtsim> ")) << objTerminal.shown();
    objTerminal.type("\x10\r");  // Ctrl-P: the line before, from the last run
    EXPECT_TRUE(objTerminal.waitFor("KEY_CONTRAST (2353) = ")) << objTerminal.shown();
    ASSERT_TRUE(objTerminal.waitFor("vtsim> "));
    objTerminal.type("\x04");
    EXPECT_EQ(0, objTerminal.exitStatus());
}

}  // namespace
