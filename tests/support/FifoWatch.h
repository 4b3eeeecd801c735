#pragma once
// A named pipe where a file should be, and a watch on it. Opening a pipe
// for reading waits for a writer, for ever if none comes; the watch comes
// as that writer at once, counts the open and goes away again, so code
// that wrongly opens the pipe is seen doing so instead of hanging the test.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace vt {

class FifoWatch {
public:
    explicit FifoWatch(const std::string& p_strPath) : m_strPath(p_strPath)
    {
        m_bMade = mkfifo(m_strPath.c_str(), 0600) == 0;
        m_thread = std::thread([this] { watch(); });
    }
    ~FifoWatch()
    {
        m_bStop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool made() const { return m_bMade; }
    // How often a reader had the pipe open.
    int opens() const { return m_nOpens.load(); }

private:
    // A writer's open without waiting succeeds only while a reader has the
    // pipe open; closing it again hands that reader an end of file. Once the
    // code under test has put a file in the pipe's place, that file opens
    // too, and is no open of the pipe.
    void watch()
    {
        while (!m_bStop) {
            int fd = open(m_strPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat st;
                if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
                    ++m_nOpens;
                close(fd);
            }
            usleep(1000);
        }
    }

    std::string m_strPath;
    bool m_bMade = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nOpens{0};
    std::thread m_thread;
};

}  // namespace vt
