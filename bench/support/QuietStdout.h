#pragma once
// Standard output sent to /dev/null for the life of the object, so that
// what a start prints stays off the benchmark's table.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vt {

class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        m_nStdout = dup(1);
        int nNull = open("/dev/null", O_WRONLY);
        dup2(nNull, 1);
        close(nNull);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(m_nStdout, 1);
        close(m_nStdout);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_nStdout = -1;
};

}  // namespace vt
