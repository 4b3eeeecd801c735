#pragma once
// The file helpers only the library calls (SensorFile.cpp): scheme files
// read against the factory list, what a save cut short leaves, the version
// file kept or removed, the saved schemes removed, and reading regular
// files only. Internal: libvistune does not export them.

#include "SensorTypes.h"

class KelFile;

int schemeFromFile(char* file_name, KeyVal* p_pKeyVal, const KeyVal* p_pFactory, u32 p_nKeyValNum);
void removeLeftoverSave(const char* file_name);
int keepVersion(u32 version);
int removeVersion();
void removeSavedSchemes();
bool openRegularFile(KelFile& file, const char* file_name);
