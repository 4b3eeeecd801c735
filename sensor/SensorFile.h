#pragma once
// The library's files: whole-file load and save, KeyVal arrays (the
// per-scheme parameter files), the version file, and named fields of a
// module detail string. Every file is opened and closed within one call.
//
// Parameter file "/mnt/mtd/code/config_file/sensor%d.cfg": the scheme's
// KeyVal array as it lies in memory, 8 bytes per record, little-endian,
// no header. Version file "/mnt/mtd/code/config_file/snsversion.cfg": one
// u32, little-endian; it vouches for the whole set of parameter files, so a
// start that finds none rebuilds every scheme from the factory values.

#include "SensorTypes.h"
#include "VtExport.h"

#define SNS_CONFIG_DIR "/mnt/mtd/code/config_file/"
#define SNS_PARAM_FILE_FORMAT "/mnt/mtd/code/config_file/sensor%d.cfg"
#define SNS_VERSION_FILE "/mnt/mtd/code/config_file/snsversion.cfg"
// Size of the buffers parameter file names are built in.
#define SNS_FILE_NAME_SIZE 256

class KelFile;

VT_EXPORT INT64 getFileLen(const char* file_name);
VT_EXPORT int loadFromFile(const char* file_name, char* data, INT64 len);
VT_EXPORT int saveToFile(char* file_name, char* data, INT64 file_len);
VT_EXPORT int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
VT_EXPORT int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);
int schemeFromFile(char* file_name, KeyVal* p_pKeyVal, const KeyVal* p_pFactory, u32 p_nKeyValNum);
void removeLeftoverSave(const char* file_name);
VT_EXPORT int getVersion(u32* version);
VT_EXPORT int setVersion(u32 version);
int keepVersion(u32 version);
int removeVersion();
void removeSavedSchemes();
bool openRegularFile(KelFile& file, const char* file_name);
VT_EXPORT int getDetailFieldTou32(const char* detail, const char* name, u32* value);
VT_EXPORT int getDetailFieldToStr(const char* detail, const char* name, char* value, u32 value_size);
