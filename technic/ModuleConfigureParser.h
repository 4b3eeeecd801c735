#pragma once
// Reader of the device's module configuration file
// ("/hd1/moduleConfig/moduleConfig.xml"), provided by the device's runtime
// library, not by libtechnic.

#include <list>
#include <string>

#include "ModuleConfigure.h"
#include "VtExport.h"

class VT_EXPORT ModuleConfigureParser {
public:
    // Fills p_lstConfigure (emptied first) with the modules listed for the
    // hardware model and code; false when the file cannot be read, is not
    // well-formed or lists no module for them.
    static bool parse(const std::string& p_strFile, const std::string& p_strHardwareModel,
                      const std::string& p_strHardwareCode, std::list<ModuleConfigure>& p_lstConfigure);
};
