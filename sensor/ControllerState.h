#pragma once
// The controller's state that is not part of the object the host allocates.
// The host's header fixes the object's size and layout, so whatever the
// controller needs beyond those members lives here, once per process (there
// is one controller per process: the key-command table globals and
// g_stSysConf are shared as well).

#include <mutex>

#include "SensorTypes.h"

/*
 * The scheme table lock. Guards the scheme table (the value arrays,
 * m_nCurScheme, m_nLastScheme, m_nParamMode) and the ISP record (IspRecord.h)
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
