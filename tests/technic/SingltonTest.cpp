/*
 * Checks that singletons are made once on first use and deleted in reverse order when the process
 * exits. Exit can be observed only from outside, so a forked child creates the singletons and
 * their destructors write one letter each into a pipe that the parent reads. The descriptor is set
 * in the child alone, so singletons of the parent stay silent.
 */
#include "Singlton.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MemHistory.h"

namespace {

// Where the test singletons write their name when they are deleted.
int g_nReportFd = -1;

// A failed write ends the child with status 3, which the parent turns into "child failed". It uses
// _exit because exit is already running when the destructors report.
void report(const char* name)
{
    if (g_nReportFd >= 0 && write(g_nReportFd, name, 1) != 1)
        _exit(3);
}

std::atomic<int> g_nCreated{0};

// Each letter makes a separate type and so a separate instance.
template <char Name> class Named : public Singlton<Named<Name>> {
public:
    static Named* create()
    {
        ++g_nCreated;
        return trackedCreate<Named>(__FILE__, __LINE__);
    }
    ~Named() override { report(&s_name); }

private:
    static constexpr char s_name = Name;
};

using A = Named<'A'>;
using B = Named<'B'>;
using C = Named<'C'>;
using D = Named<'D'>;

// Runs body in a child process that then exits normally, and returns what
// the singletons' destructors reported on the way out.
std::string reportedAtExit(void (*body)())
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        g_nReportFd = fds[1];
        body();
        // A normal exit is needed here, since _exit would skip the deletion under test.
        exit(0);
    }
    // While the parent kept its write end open, the read loop below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string text;
    char c;
    while (read(fds[0], &c, 1) == 1)
        text += c;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return text;
}

TEST(SingltonTest, DeletedInReverseOrderOfCreationAtExit)
{
    EXPECT_EQ("BA", reportedAtExit([] {
                  A::getInstance();
                  B::getInstance();
                  A::getInstance();
              }));
    EXPECT_EQ("ABC", reportedAtExit([] {
                  C::getInstance();
                  B::getInstance();
                  A::getInstance();
              }));
}

TEST(SingltonTest, SameObjectOnEveryCall)
{
    D* first = D::getInstance();
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(first, D::getInstance());
}

// Double-checked creation: many threads racing for the first instance get
// one object, made once.
TEST(SingltonTest, ConcurrentFirstUseCreatesOnce)
{
    // C must not exist in this process yet; the exit test created it only in a child.
    g_nCreated = 0;
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<C*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            seen[t] = C::getInstance();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, g_nCreated.load());
    for (C* p : seen)
        EXPECT_EQ(seen[0], p);
}

}  // namespace
