#pragma once
// The switches of the sensor library's diagnostics, governed by the debug
// sign file "/mnt/mtd/sign/Debug.sign" (line 1: debug level, line 2:
// assertion switch), which is read again before every single report. The
// host may read or set them; the reports themselves are the library's own
// (SensorReport.h, not installed).

#include "SensorTypes.h"
#include "VtExport.h"

// Exported switches; the host may read or set them.
extern VT_EXPORT int32_t g_nDebugLevel;  // 1 until the sign file says otherwise
extern VT_EXPORT bool g_bEnAssert;  // false until the sign file says otherwise

VT_EXPORT void updateDebugLevel();

#define SNS_DEBUG_SIGN_FILE "/mnt/mtd/sign/Debug.sign"
#define SNS_ERROR_LOG_FILE "/mnt/mtd/log/SensorError.log"
