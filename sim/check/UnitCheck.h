#pragma once
// The unit the factory files describe, read as the camera reads it: the
// machine information and the module configuration through the runtime's
// own parsers, the module the hardware selects, and the texts of that
// module as the sensor library keeps them.

#include <functional>
#include <string>

#include "CheckReport.h"
#include "SensorTypes.h"
#include "sensor.h"

namespace vtsim {

struct Unit {
    bool bMachine = false;  // the machine information was read
    int nDeviceType = 0;
    std::string strModel;
    std::string strCode;
    bool bModule = false;  // the module configuration names a module for it
    int nModuleId = 0;
    std::string strDetail;  // as the library keeps it: cut to its field
    Where stDetail;  // where the detail text is written
    u32 nSchemeSum = SNS_SCHEME_SUM_DEFAULT;
};

// p_takeOutput returns what was printed on standard output since its last
// call: the runtime's parsers say there why they refuse a file.
Unit checkUnit(const std::string& p_strMachineInfo, const std::string& p_strModuleConfig,
               const std::function<std::string()>& p_takeOutput, CheckReport& p_objReport);

}  // namespace vtsim
