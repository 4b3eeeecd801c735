// What the ISP was last sent, key by key.

#include "IspRecord.h"

void IspRecord::reset(const KeyVal* p_pKeys, u32 p_nCount, bool p_bKeep)
{
    std::vector<Entry> vecOld;
    vecOld.swap(m_vecEntries);
    m_vecEntries.reserve(p_nCount);
    for (u32 i = 0; i < p_nCount; ++i) {
        bool bSame = p_bKeep && i < vecOld.size() && vecOld[i].key == p_pKeys[i].key;
        bool bKnown = bSame && vecOld[i].known;
        m_vecEntries.push_back(
            Entry{p_pKeys[i].key, bKnown ? vecOld[i].value : 0, bKnown, bSame && vecOld[i].owed});
    }
    m_nNext = 0;
    ++m_nGeneration;
}

int IspRecord::find(u32 p_nKey)
{
    size_t nCount = m_vecEntries.size();
    if (m_nNext < nCount && m_vecEntries[m_nNext].key == p_nKey)
        return static_cast<int>(m_nNext++);
    for (size_t i = 0; i < nCount; ++i) {
        if (m_vecEntries[i].key != p_nKey)
            continue;
        m_nNext = i + 1;
        return static_cast<int>(i);
    }
    return -1;
}

bool IspRecord::holds(int p_nPos, u32 p_nValue) const
{
    if (p_nPos < 0 || static_cast<size_t>(p_nPos) >= m_vecEntries.size())
        return false;
    const Entry& entry = m_vecEntries[p_nPos];
    return entry.known && entry.value == p_nValue;
}

void IspRecord::sent(int p_nPos, u32 p_nValue)
{
    if (p_nPos < 0 || static_cast<size_t>(p_nPos) >= m_vecEntries.size())
        return;
    m_vecEntries[p_nPos].value = p_nValue;
    m_vecEntries[p_nPos].known = true;
    m_vecEntries[p_nPos].owed = false;
}

void IspRecord::forget(int p_nPos)
{
    if (p_nPos < 0 || static_cast<size_t>(p_nPos) >= m_vecEntries.size())
        return;
    m_vecEntries[p_nPos].known = false;
}

void IspRecord::owe(int p_nPos)
{
    if (p_nPos < 0 || static_cast<size_t>(p_nPos) >= m_vecEntries.size())
        return;
    m_vecEntries[p_nPos].owed = true;
}

bool IspRecord::owed(int p_nPos) const
{
    return p_nPos >= 0 && static_cast<size_t>(p_nPos) < m_vecEntries.size() && m_vecEntries[p_nPos].owed;
}

IspRecord& ispRecord()
{
    static IspRecord* s_pRecord = new IspRecord;
    return *s_pRecord;
}
