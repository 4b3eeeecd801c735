#include "KelFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>

KelFile::KelFile() : m_pStream(nullptr) {}

KelFile::~KelFile() { close(); }

// First matching row wins; refused combinations never reach the file system.
const char* KelFile::modeFor(unsigned char flags)
{
    const bool rd = flags & modeRead;
    const bool wr = flags & modeWrite;
    const bool rw = flags & modeReadWrite;
    const bool create = flags & modeCreate;
    const bool truncate = flags & modeTruncate;

    if (rd && (wr || rw))
        return nullptr;
    if (rd)
        return "rb";
    if (wr && rw)
        return nullptr;
    if (wr)
        return truncate ? "wb" : "ab";
    if (rw && create)
        return truncate ? "w+b" : "a+b";
    if (rw)
        return "r+b";
    return nullptr;
}

// A stream still open from an earlier call is closed first, so its buffered
// data reaches the file and its descriptor is not lost. The descriptor is
// closed on exec ("e"): a shell command started meanwhile must not inherit
// a parameter file or a log.
bool KelFile::open(const char* path, unsigned char flags)
{
    if (!path)
        return false;
    const char* mode = modeFor(flags);
    if (!mode)
        return false;
    char modeCloseOnExec[8] = {};
    snprintf(modeCloseOnExec, sizeof(modeCloseOnExec), "%se", mode);
    close();
    m_pStream = fopen(path, modeCloseOnExec);
    return m_pStream != nullptr;
}

bool KelFile::close()
{
    if (!m_pStream)
        return true;
    const int rc = fclose(m_pStream);
    m_pStream = nullptr;
    return rc == 0;
}

bool KelFile::flush()
{
    if (!m_pStream)
        return false;
    return fflush(m_pStream) == 0;
}

// The count written, or -1 for no data, no stream or a stream error.
int KelFile::write(const char* data, unsigned int len)
{
    if (!data || !m_pStream)
        return -1;
    const size_t written = fwrite(data, 1, len, m_pStream);
    if (ferror(m_pStream))
        return -1;
    return written > INT_MAX ? INT_MAX : static_cast<int>(written);
}

// The count read; callers compare it with len. Without a stream, or with
// null data, the result is -1, which never equals a length.
int KelFile::read(char* data, unsigned int len)
{
    if (!data || !m_pStream)
        return -1;
    const size_t got = fread(data, 1, len, m_pStream);
    if (ferror(m_pStream))
        return -1;
    return got > INT_MAX ? INT_MAX : static_cast<int>(got);
}

// The size from the descriptor's status; buffered data not yet flushed is
// not counted. -1 without a stream or when the status cannot be read.
int64_t KelFile::getLength() const
{
    if (!m_pStream)
        return -1;
    struct stat st;
    if (fstat(fileno(m_pStream), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

FILE* KelFile::getFileHandle() { return m_pStream; }

// The next line including its line feed (the last line of a file may lack
// one), of any length; empty when the stream is null or at its end.
std::string KelFile::ReadOneLine(FILE* stream)
{
    std::string line;
    if (!stream)
        return line;
    char chunk[256];
    while (fgets(chunk, sizeof(chunk), stream)) {
        line += chunk;
        if (!line.empty() && line.back() == '\n')
            break;
    }
    return line;
}
