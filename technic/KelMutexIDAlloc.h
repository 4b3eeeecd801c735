#pragma once
// Small integer ids for live KelMutex objects: the lowest free id first.

#include <cstdint>

#include "KeyedMutex.h"
#include "Singlton.h"
#include "VtExport.h"

class VT_EXPORT KelMutexIDAlloc : public Singlton<KelMutexIDAlloc> {
public:
    static KelMutexIDAlloc* create();
    ~KelMutexIDAlloc() override;

    int allocID();
    void freeID(int id);
    uint32_t wordCount();

private:
    VT_LOCAL KelMutexIDAlloc();

    KeyedMutex m_mutex;  // guards the bitmap
    uint32_t m_nWordCount;  // 32-bit words in the bitmap
    uint32_t* m_pBits;  // bit n of word w set: id w*32+n is in use
};

extern template class Singlton<KelMutexIDAlloc>;
