#pragma once
// The device clock of the framework runtime (provided by the device's
// runtime library, not by libtechnic).

#include "LocalTimeRecord.h"
#include "VtExport.h"

class VT_EXPORT KelDeviceTime {
public:
    // The device's local time now.
    static LocalTimeRecord getCurrentTime();
};
