#pragma once
// What the ISP was last sent, key by key, as the controller remembers it.

#include <vector>

#include "SensorTypes.h"

/*
 * What the ISP was last successfully sent for each key of the scheme
 * arrays, in their order. A key whose last send failed, or that was never
 * sent since init, is unknown, so the next application sends it again.
 * A key is owed when the ISP refused the value the store holds in force
 * for it: the sensor thread's passes send it again until the ISP takes a
 * value for it (resendRefused says which refusals make a key owed).
 * Guarded by the scheme table lock, like the arrays.
 */
class IspRecord {
public:
    // One entry per record of p_pKeys, each unknown and not owed; with
    // p_bKeep what is known or owed of the same key at the same position
    // stays (a reset's init: the ISP still holds what it was sent).
    void reset(const KeyVal* p_pKeys, u32 p_nCount, bool p_bKeep);
    // Position of p_nKey, -1 when the arrays do not hold it. Records come
    // mostly in array order, so the position after the last one found is
    // tried first.
    int find(u32 p_nKey);
    bool holds(int p_nPos, u32 p_nValue) const;
    // The value the ISP took last at p_nPos into p_nValue; false when
    // unknown. Asked for every record applied, so kept inline.
    bool knownValue(int p_nPos, u32& p_nValue) const
    {
        if (p_nPos < 0 || static_cast<size_t>(p_nPos) >= m_vecEntries.size() || !m_vecEntries[p_nPos].known)
            return false;
        p_nValue = m_vecEntries[p_nPos].value;
        return true;
    }
    // The ISP took p_nValue: known, and owed no more.
    void sent(int p_nPos, u32 p_nValue);
    // Unknown; owed stays as it was.
    void forget(int p_nPos);
    void owe(int p_nPos);
    bool owed(int p_nPos) const;
    // Counts the calls of reset (every init): what was learnt of the scheme
    // table before one (where a value came from, to undo it) is stale after.
    u32 generation() const { return m_nGeneration; }

private:
    struct Entry {
        u32 key;
        u32 value;
        bool known;
        bool owed;
    };
    std::vector<Entry> m_vecEntries;
    size_t m_nNext = 0;
    u32 m_nGeneration = 0;
};

IspRecord& ispRecord();
