// The host's parameter texts: the scanner on its own (it never writes past
// its room, and what it wrote prints and scans back the same), then the
// input as a value list and as a key list handed to a running controller
// on the shipped camera.

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "DeviceSandbox.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "ModuleConfigure.h"
#include "RuntimeControl.h"
#include "SensorKeyVal.h"

namespace {

constexpr u32 kRoom = 8;

// Started once, in manual mode, so the thread's passes leave the schemes to
// the inputs.
ISensorController& controller()
{
    static ISensorController* s_pController = [] {
        const std::string strData = std::string(VT_SOURCE_DIR) + "/data/device/";
        vtfuzz::placeFile("/mnt/mtd/code/factory_setting/machineinfo.ini",
                          vt::readFile(strData + "machineinfo.ini"));
        vtfuzz::placeFile("/hd1/moduleConfig/sensorConfig/style/Style.xml",
                          vt::readFile(strData + "Style.xml"));
        vtfuzz::placeFile("/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml",
                          vt::readFile(strData + "StyleDiversity.xml"));
        vt::makeDirs("/mnt/mtd/code/config_file");
        vt::makeDirs("/mnt/mtd/log");
        isp_sim::loadProfile(strData + "S2M.profile");
        RuntimeControl::setWaitScale(0.01);
        ModuleConfigure objConfigure;
        objConfigure.setModuleId(17);
        objConfigure.setDetail("max_scheme=4)sensor=S2M)lens=Z4X)irled=850nm)board=BL0301)");
        ISensorController* pController = new ISensorController;
        pController->init(objConfigure);
        pController->setParamMode(0);
        return pController;
    }();
    return *s_pController;
}

bool sameRecords(const KeyVal* a, const KeyVal* b, u32 n)
{
    for (u32 i = 0; i < n; ++i)
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const std::string strText(reinterpret_cast<const char*>(p_pData), p_nSize);

    KeyVal stScanned[kRoom + 1];
    stScanned[kRoom] = {0xFEEDu, 0xFEEDu};
    u32 nNum = 0;
    keyval_str2st(strText, stScanned, &nNum, kRoom);
    if (stScanned[kRoom].key != 0xFEEDu || stScanned[kRoom].value != 0xFEEDu)
        vtfuzz::fail("the scanner wrote past its room");
    u32 nWritten = nNum < kRoom ? nNum : kRoom;
    std::string strPrinted;
    keyval_st2str(strPrinted, stScanned, nWritten);
    KeyVal stBack[kRoom];
    u32 nBack = 0;
    keyval_str2st(strPrinted, stBack, &nBack, kRoom);
    if (nBack != nWritten || !sameRecords(stScanned, stBack, nWritten))
        vtfuzz::fail("printed records do not scan back the same");

    ISensorController& objController = controller();
    objController.setParameters(strText, p_nSize % 2 == 0);
    std::string strOut = "unchanged";
    if (objController.getParameters(strText, strOut)) {
        u32 nItems = 0;
        keyval_str2st(strOut, nullptr, &nItems, 0);
        std::vector<std::string> vecIds;
        objController.parseSensorParameter(strText, vecIds);
        if (nItems > vecIds.size())
            vtfuzz::fail("more answers than keys asked for");
    } else if (strOut != "unchanged") {
        vtfuzz::fail("a refused key list changed the answer");
    }
    return 0;
}
