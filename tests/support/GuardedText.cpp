/*
 * Places the bytes at the end of a private mapping followed by a page without access, and aborts
 * if that can't be set up.
 */
#include "GuardedText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vt {

GuardedText::GuardedText(const std::string& p_strBytes)
{
    size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: with 4096-byte pages, 10 bytes take one page and start at offset
    // 4086.
    size_t nData = (p_strBytes.size() + nPage - 1) / nPage * nPage;
    m_nMappingSize = nData + nPage;
    void* pMapping =
        mmap(nullptr, m_nMappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapping == MAP_FAILED || mprotect(static_cast<char*>(pMapping) + nData, nPage, PROT_NONE) != 0)
        abort();
    m_pMapping = static_cast<char*>(pMapping);
    m_pData = m_pMapping + nData - p_strBytes.size();
    memcpy(m_pData, p_strBytes.data(), p_strBytes.size());
}

GuardedText::~GuardedText() { munmap(m_pMapping, m_nMappingSize); }

}  // namespace vt
