/*
 * Keeps only the newest result of the host command; one mutex makes its text and the called flag
 * change together.
 */
#include "HostCalls.h"

namespace vtsim {

void HostCalls::noteResult(const std::string& p_strResult)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bCalled = true;
    m_strResult = p_strResult;
}

bool HostCalls::lastResult(std::string& p_strResult)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    p_strResult = m_strResult;
    return m_bCalled;
}

}  // namespace vtsim
