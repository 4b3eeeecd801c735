// A profile named by ISP_SIM_PROFILE that cannot be used is named in one
// line on standard error, and the model starts with the built-in profile.
// The model picks its profile once per process, so each case runs in a
// child of its own.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "DeviceSandbox.h"
#include "IspProfile.h"
#include "IspSim.h"
#include "ia_ioctrl.h"

namespace {

struct Start {
    std::string strStderr;
    std::string strVersion;  // what GET of command 2496 gave
};

// The first call of a fresh model with ISP_SIM_PROFILE set to p_strPath.
Start firstCallWith(const std::string& p_strPath)
{
    int errPipe[2], outPipe[2];
    EXPECT_EQ(0, pipe(errPipe));
    EXPECT_EQ(0, pipe(outPipe));
    pid_t child = fork();
    if (child == 0) {
        dup2(errPipe[1], 2);
        setenv("ISP_SIM_PROFILE", p_strPath.c_str(), 1);
        char version[IA_VERSION_TEXT_SIZE] = {0};
        ia_ioctrl(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, version);
        ssize_t n = write(outPipe[1], version, strlen(version));
        _exit(n < 0 ? 1 : 0);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    Start stStart;
    char buf[512];
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof(buf))) > 0;)
        stStart.strStderr.append(buf, static_cast<size_t>(n));
    for (ssize_t n; (n = read(outPipe[0], buf, sizeof(buf))) > 0;)
        stStart.strVersion.append(buf, static_cast<size_t>(n));
    close(errPipe[0]);
    close(outPipe[0]);
    int status = -1;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return stStart;
}

std::string builtInVersion()
{
    isp_sim::Profile stProfile;
    std::string strError;
    EXPECT_TRUE(isp_sim::parseProfile(isp_sim::defaultProfileText(), stProfile, strError));
    return stProfile.version;
}

}  // namespace

TEST(IspSimEnvFault, UnusableProfileIsNamedAndTheBuiltInOneUsed)
{
    vt::clearDevice();
    ASSERT_TRUE(vt::writeFile("/tmp/good.profile", "version GOOD 1\n"));
    ASSERT_TRUE(vt::writeFile("/tmp/bad.profile", "version BAD 1\nvolume 3\n"));
    ASSERT_TRUE(vt::makeDirs("/tmp/folder.profile"));
    struct Case {
        const char* szPath;
        const char* szStderr;
        bool bBuiltIn;
    } arrCases[] = {
        {"/tmp/good.profile", "", false},
        {"/tmp/missing.profile",
         "isp_sim: cannot read ISP_SIM_PROFILE /tmp/missing.profile, using the built-in profile\n", true},
        {"/tmp/folder.profile",
         "isp_sim: cannot read ISP_SIM_PROFILE /tmp/folder.profile, using the built-in profile\n", true},
        {"/tmp/bad.profile",
         "isp_sim: ISP_SIM_PROFILE /tmp/bad.profile: line 2: unknown directive 'volume', using the built-in "
         "profile\n",
         true},
    };
    for (const Case& c : arrCases) {
        Start stStart = firstCallWith(c.szPath);
        EXPECT_EQ(c.szStderr, stStart.strStderr) << c.szPath;
        EXPECT_EQ(c.bBuiltIn ? builtInVersion() : "GOOD 1", stStart.strVersion) << c.szPath;
    }
}
