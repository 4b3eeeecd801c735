#pragma once
// The process-wide configuration of the sensor library: the host's module
// configuration, the number of user schemes, the device type from the
// factory machine information and the merged UI style text. Named sensor.h
// as the camera application includes it.

#include "SensorTypes.h"
#include "VtExport.h"

class ModuleConfigure;

// Device types of the machine information.
enum : s32 {
    DEVICE_TYPE_CAMERA = 1,
    DEVICE_TYPE_DOME = 4,
};

// User schemes when the detail text names none, and the most it may name:
// each is a file in the flash folder of the parameter files and a full
// parameter set in memory, and the shipped modules name 4.
#define SNS_SCHEME_SUM_DEFAULT 4
#define SNS_SCHEME_SUM_MAX 32

#define SNS_MODULE_PARAMETERS_SIZE 256
#define SNS_MODULE_DETAIL_SIZE 512

// Copy of the host's ModuleConfigure.
struct ModuleConfig {
    s32 moduleId;
    char reserved1[32];
    char reserved2[10];
    char parameters[SNS_MODULE_PARAMETERS_SIZE];  // NUL-terminated
    char detail[SNS_MODULE_DETAIL_SIZE];  // NUL-terminated, name=value) fields
};

// One language of the UI texts; both texts are C heap, owned by the entry.
struct LanguageEntry {
    s32 nLanguageId;
    char szReserved[32];
    char* szLanguageFile;
    char* szCommonFile;
};

struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum;  // user schemes: "max_scheme" of the detail, else 4
    u32 nLanguageSum;
    LanguageEntry* pLanguageTab;
    char* szUIStyle;  // C heap, NUL-terminated: the merged UI style
    s32 nDeviceType;  // DEVICE_TYPE_CAMERA or DEVICE_TYPE_DOME
};

extern VT_EXPORT SysConfig g_stSysConf;

VT_EXPORT int initSysConf(const ModuleConfigure& configure, SysConfig* p_stSysConf);
VT_EXPORT void uinitSysConf(SysConfig* p_stSysConf);
