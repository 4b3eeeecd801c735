#pragma once
// Reader of the factory machine information
// ("/mnt/mtd/code/factory_setting/machineinfo.ini"), provided by the
// device's runtime library, not by libtechnic.

#include <string>

#include "MachineInfo.h"
#include "VtExport.h"

class VT_EXPORT SystemInfoParser {
public:
    // True when the file was read and held every field; p_objInfo is left
    // unchanged otherwise.
    static bool parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo);
};
