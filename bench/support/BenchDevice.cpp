/*
 * Makes the camera's folders at their absolute device paths first, then copies three factory files
 * into them from the source tree.
 */
#include "BenchDevice.h"

#include <string>

#include "DeviceSandbox.h"

namespace vt {

void layShippedCamera()
{
    // The path is built in at compile time, so the source tree must still be there at run time.
    const std::string strData = std::string(VT_SOURCE_DIR) + "/data/device/";
    makeDirs("/mnt/mtd/code/config_file");
    makeDirs("/mnt/mtd/code/factory_setting");
    makeDirs("/mnt/mtd/log");
    makeDirs("/hd1/moduleConfig/sensorConfig/style");
    makeDirs("/hd1/moduleConfig/sensorConfig/styleDiversity");
    copyFile(strData + "machineinfo.ini", "/mnt/mtd/code/factory_setting/machineinfo.ini");
    copyFile(strData + "Style.xml", "/hd1/moduleConfig/sensorConfig/style/Style.xml");
    copyFile(strData + "StyleDiversity.xml",
             "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml");
}

}  // namespace vt
