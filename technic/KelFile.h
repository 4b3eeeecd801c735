#pragma once
// A small wrapper around a buffered C stream. Every outcome is a value; no
// operation throws, and every operation is safe on a closed object.
// Not shared between threads without an outside lock.

#include <cstdint>
#include <cstdio>
#include <string>

#include "VtExport.h"

class VT_EXPORT KelFile {
public:
    enum : unsigned char {
        modeRead = 0x01,
        modeWrite = 0x02,
        modeReadWrite = 0x04,
        modeCreate = 0x20,
        modeTruncate = 0x40,
    };

    KelFile();
    ~KelFile();
    KelFile(const KelFile&) = delete;
    KelFile& operator=(const KelFile&) = delete;

    bool open(const char* path, unsigned char flags);
    bool close();
    bool flush();
    int write(const char* data, unsigned int len);
    int read(char* data, unsigned int len);
    int64_t getLength() const;
    FILE* getFileHandle();

    static std::string ReadOneLine(FILE* stream);

    // The stream mode the flags select, or null when they are refused.
    static const char* modeFor(unsigned char flags);

private:
    FILE* m_pStream;
};
