// The serve command as a person runs it: the address it prints answers,
// Ctrl-C ends serving and the run, with status 0 (it is how serving
// ends, not a failure), and a port
// that is taken, or --port without --serve, is refused with a reason.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "DeviceSandbox.h"
#include "HttpClient.h"
#include "SimRun.h"

namespace {

const char* const kOut = "/tmp/serve.out";

// A port of 127.0.0.1 held by this test for as long as it lives.
class TakenPort {
public:
    TakenPort()
    {
        m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in stAddress{};
        stAddress.sin_family = AF_INET;
        stAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof(stAddress);
        if (bind(m_nSocket, reinterpret_cast<sockaddr*>(&stAddress), nLength) == 0 &&
            listen(m_nSocket, 1) == 0 &&
            getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&stAddress), &nLength) == 0)
            m_nPort = ntohs(stAddress.sin_port);
    }
    ~TakenPort() { close(m_nSocket); }
    int port() const { return m_nPort; }

private:
    int m_nSocket = -1;
    int m_nPort = 0;
};

// vtsim serving with p_vecOptions, its output in kOut: the child and its port
// (0 when it printed no address, and the child is then gone).
std::pair<pid_t, int> startServing(const std::vector<std::string>& p_vecOptions)
{
    std::vector<std::string> vecArgv = simtest::vtsimCommand();
    vecArgv.insert(vecArgv.end(), p_vecOptions.begin(), p_vecOptions.end());
    vecArgv.insert(vecArgv.end(), {"-q", "serve"});
    vt::CStrings objArgv(vecArgv);
    pid_t nChild = fork();
    if (nChild == 0) {
        if (freopen(kOut, "w", stdout) == nullptr)
            _exit(126);
        execvp(objArgv.get()[0], objArgv.get());
        _exit(127);
    }
    const std::string strAnnounce = "vtsim: settings page at http://127.0.0.1:";
    std::string strOut;
    for (int i = 0; i < 400 && strOut.find(strAnnounce) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        strOut = vt::readFile(kOut);
    }
    size_t nAt = strOut.find(strAnnounce);
    if (nAt == std::string::npos) {
        // Nothing is left serving behind a failed test.
        kill(nChild, SIGKILL);
        waitpid(nChild, nullptr, 0);
        return {nChild, 0};
    }
    int nPort = atoi(strOut.c_str() + nAt + strAnnounce.size());
    EXPECT_EQ(strAnnounce + std::to_string(nPort) + "/\n",
              strOut.substr(nAt, strOut.find('\n', nAt) + 1 - nAt));
    return {nChild, nPort};
}

// Ctrl-C, then the exit status.
int endServing(pid_t p_nChild)
{
    kill(p_nChild, SIGINT);
    int nStatus = 0;
    if (waitpid(p_nChild, &nStatus, 0) != p_nChild || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

std::string deviceTime(int p_nPort)
{
    simtest::HttpAnswer stStatus = simtest::httpSend(p_nPort, "GET", "/api/status",
                                                     {{"Host", "127.0.0.1:" + std::to_string(p_nPort)}}, "");
    size_t nAt = stStatus.strBody.find("\"deviceTime\":\"");
    return nAt == std::string::npos ? stStatus.strBody : stStatus.strBody.substr(nAt, 35);
}

TEST(VtsimServe, ThePrintedAddressAnswersUntilCtrlC)
{
    vt::clearDevice();
    auto [nChild, nPort] = startServing({"--wait-scale", "0.01"});
    ASSERT_LE(0, nChild);
    ASSERT_LT(0, nPort) << vt::readFile(kOut);
    simtest::HttpAnswer stStatus =
        simtest::httpSend(nPort, "GET", "/api/status", {{"Host", "127.0.0.1:" + std::to_string(nPort)}}, "");
    EXPECT_EQ(200, stStatus.nStatus) << stStatus.strBody;
    EXPECT_NE(std::string::npos, stStatus.strBody.find("\"scheme\":0")) << stStatus.strBody;

    // A page that listens for changes gets its first picture, and does not
    // hold up the end.
    simtest::HttpConnection objFeed(nPort);
    objFeed.write(simtest::requestText(nPort, "GET", "/api/events"));
    std::string strEvents;
    for (int i = 0; i < 40 && strEvents.find("event: parameters") == std::string::npos; ++i)
        strEvents += objFeed.readSome(0.05);
    EXPECT_NE(std::string::npos, strEvents.find("event: parameters")) << strEvents;

    auto objStop = std::chrono::steady_clock::now();
    EXPECT_EQ(0, endServing(nChild));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - objStop).count(), 5.0);
    EXPECT_NE(std::string::npos, vt::readFile(kOut).find("vtsim: settings page closed\n"))
        << vt::readFile(kOut);
    EXPECT_EQ(0, simtest::httpSend(nPort, "GET", "/api/status", {}, "").nStatus)
        << "nothing answers any more";
}

TEST(VtsimServe, ATestDeviceServedKeepsItsClockStill)
{
    // Its clock moves on only with a script's waits; serving is none.
    vt::clearDevice();
    auto [nChild, nPort] = startServing({"--stepped"});
    ASSERT_LE(0, nChild);
    ASSERT_LT(0, nPort) << vt::readFile(kOut);
    std::string strBefore = deviceTime(nPort);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(strBefore, deviceTime(nPort));
    EXPECT_EQ(0, endServing(nChild));
}

// What the served process holds in memory, in KiB, and the CPU time it
// has used, in seconds.
long residentKib(pid_t p_nPid)
{
    std::string strStatus = vt::readFile("/proc/" + std::to_string(p_nPid) + "/status");
    size_t nAt = strStatus.find("VmRSS:");
    return nAt == std::string::npos ? -1 : atol(strStatus.c_str() + nAt + 6);
}

double cpuSeconds(pid_t p_nPid)
{
    std::string strStat = vt::readFile("/proc/" + std::to_string(p_nPid) + "/stat");
    // The fields after the name in parentheses, which may hold blanks.
    std::istringstream objFields(strStat.substr(strStat.rfind(')') + 2));
    std::vector<std::string> vecFields{std::istream_iterator<std::string>(objFields), {}};
    if (vecFields.size() < 13)
        return -1;
    return static_cast<double>(atoll(vecFields[11].c_str()) + atoll(vecFields[12].c_str())) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The run's token, from the page.
std::string pageToken(int p_nPort)
{
    std::string strHost = "127.0.0.1:" + std::to_string(p_nPort);
    std::string strPage = simtest::httpSend(p_nPort, "GET", "/", {{"Host", strHost}}, "").strBody;
    const std::string strMark = "name=\"vtsim-token\" content=\"";
    size_t nAt = strPage.find(strMark);
    return nAt == std::string::npos ? "" : strPage.substr(nAt + strMark.size(), 32);
}

TEST(VtsimServe, MemoryStaysFlatOverManyRequests)
{
    vt::clearDevice();
    auto [nChild, nPort] = startServing({"--wait-scale", "0.01"});
    ASSERT_LT(0, nPort) << vt::readFile(kOut);
    std::string strHost = "127.0.0.1:" + std::to_string(nPort);
    std::string strToken = pageToken(nPort);
    ASSERT_EQ(32u, strToken.size());
    // The page's own mix: the style, whose reading makes the library print
    // most, the readings, the log and changes.
    const std::vector<std::pair<std::string, std::string>> vecMix = {
        {"GET", "/api/style"},   {"GET", "/api/parameters"},      {"GET", "/api/status"},
        {"GET", "/api/schemes"}, {"GET", "/api/isp/log?since=0"}, {"POST", "/api/parameter"},
    };
    std::atomic<int> nSent{0};
    std::atomic<int> nFailed{0};
    auto fnSend = [&](int p_nCount) {
        std::vector<std::thread> vecClients;
        for (int c = 0; c < 8; ++c)
            vecClients.emplace_back([&, c] {
                simtest::HttpConnection objConnection(nPort);
                for (int i = c; i < p_nCount; i += 8) {
                    const auto& request = vecMix[static_cast<size_t>(i) % vecMix.size()];
                    bool bPost = request.first == "POST";
                    std::string strBody =
                        bPost ? "{\"key\":34,\"value\":" + std::to_string(i % 101) + "}" : std::string();
                    vtsim::HttpFields vecHeaders = {{"Host", strHost}};
                    if (bPost)
                        vecHeaders = {{"Host", strHost},
                                      {"X-Vtsim-Token", strToken},
                                      {"Content-Type", "application/json"}};
                    if (!objConnection.write(simtest::requestText(nPort, request.first, request.second,
                                                                  vecHeaders, strBody)) ||
                        objConnection.read(30).nStatus != 200)
                        ++nFailed;
                    ++nSent;
                }
            });
        for (std::thread& objClient : vecClients)
            objClient.join();
    };
    fnSend(1000);
    long nAfterThousand = residentKib(nChild);
    fnSend(19000);
    long nAfterAll = residentKib(nChild);
    EXPECT_EQ(0, nFailed.load());
    EXPECT_EQ(20000, nSent.load());
    EXPECT_LE(nAfterAll, nAfterThousand * 3 / 2)
        << "KiB after 1,000 requests: " << nAfterThousand << ", after 20,000: " << nAfterAll;
    printf("resident after 1,000 requests %ld KiB, after 20,000 %ld KiB\n", nAfterThousand, nAfterAll);
    EXPECT_EQ(0, endServing(nChild));
}

TEST(VtsimServe, AnIdleServeUsesNoCpuBetweenEvents)
{
    // At the camera's pace: a pass of the sensor thread a second.
    vt::clearDevice();
    auto [nChild, nPort] = startServing({});
    ASSERT_LT(0, nPort) << vt::readFile(kOut);
    // A page open, with its stream and a kept-alive connection.
    simtest::HttpConnection objFeed(nPort);
    objFeed.write(simtest::requestText(nPort, "GET", "/api/events"));
    EXPECT_NE(std::string::npos, objFeed.readSome(0.5).find("event: parameters"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double dBefore = cpuSeconds(nChild);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    double dIdle = cpuSeconds(nChild) - dBefore;
    printf("CPU time of an idle serve with a page open: %.3f s in 5 s\n", dIdle);
    // Five passes of the sensor thread and the looks after them, far below
    // one clock tick each.
    EXPECT_LE(dIdle, 0.05) << "an idle serve works between events";
    EXPECT_EQ("", objFeed.readSome(0.1)) << "news while nothing happened";
    EXPECT_EQ(0, endServing(nChild));
}

TEST(VtsimServe, RefusalsSayWhy)
{
    vt::clearDevice();
    TakenPort objTaken;
    ASSERT_NE(0, objTaken.port());
    std::string strPort = std::to_string(objTaken.port());
    const struct {
        std::vector<std::string> vecArgs;
        int nStatus;
        std::string strError;
    } kCases[] = {
        {{"serve", strPort},
         1,
         "vtsim: serve: cannot serve on 127.0.0.1:" + strPort + " (is the port in use?)\n"},
        {{"serve", "65536"}, 1, "vtsim: serve: 65536 is outside 0..65535 (PORT)\n"},
        {{"--serve", "--port", strPort, "status"},
         2,
         "vtsim: --serve: cannot serve on 127.0.0.1:" + strPort + " (is the port in use?)\n"},
        {{"--port", "8080", "status"},
         2,
         "vtsim: --port is the port of --serve (vtsim --help shows the options)\n"},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> vecArgs = {"-q"};
        vecArgs.insert(vecArgs.end(), c.vecArgs.begin(), c.vecArgs.end());
        simtest::Run stRun = simtest::runVtsim(vecArgs);
        EXPECT_EQ(c.nStatus, stRun.nStatus) << c.vecArgs[0] << " " << c.vecArgs[1];
        EXPECT_EQ(c.strError, stRun.strErr) << c.vecArgs[0] << " " << c.vecArgs[1];
    }
}

}  // namespace
