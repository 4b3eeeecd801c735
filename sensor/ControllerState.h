#pragma once
// The controller's state that is not part of the object the host allocates.
// The host's header fixes the object's size and layout, so whatever the
// controller needs beyond those members lives here, once per process (there
// is one controller per process: the key-command table globals and
// g_stSysConf are shared as well).

#include <mutex>
#include <vector>

#include "SensorTypes.h"

/*
 * The scheme table lock. Guards the scheme table (the value arrays,
 * m_nCurScheme, m_nLastScheme, m_nParamMode) and the ISP record below
 * between init and uinit.
 *
 * Lock order: the controller lock m_mutex first, then this one, never the
 * other way round; the lock of the video module's notices
 * (ControllerNotices.cpp) last, innermost. The sensor thread takes only
 * this one, from its test of the busy flags to the end of its switch, so
 * that the test and raising switching_flag are one step; every public
 * operation that applies values or touches the arrays takes it under
 * m_mutex, a factory reset for its whole length, across uinit and init.
 * No lock of the library is held while the host's video module is called.
 */
std::mutex& schemeTableMutex();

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

// Called by a handler whose one ISP record carries partner keys as well
// (the day/night thresholds, the four switching times) once the ISP took
// it: the ISP now holds p_nValue for p_nKey. setParameters takes it into
// the ISP record when the handler returns; a handler the host calls by
// itself notes nothing.
void noteCarriedByRecord(u32 p_nKey, u32 p_nValue);

// The sensor type as init last published it, for the lock-free
// getSensorType: a reset rewrites the configuration record it comes from.
void publishSensorType(int32_t p_nModuleId);
int32_t publishedSensorType();

// True on a thread inside a pass of the scheme logic: the sensor thread's,
// or init's on its caller's thread. uinit called on the sensor thread (a
// reset that the video module asks for from the callback of a pass) does
// not stop the thread it runs on.
bool insideSchemePass();

// True on the sensor thread while its pass sends again the keys of the
// current scheme that the ISP refused: each refusal was reported when it
// happened, so a pass that is refused again reports nothing.
bool insideResend();

// Whether the last init could neither read nor create scheme 0, the
// scheme a fresh set enables: the default scheme is then in force, and no
// set of the host can be saved, until a start finds scheme 0 again or a
// flush saves it.
void noteSchemeZeroLost(bool p_bLost);
bool schemeZeroLost();
