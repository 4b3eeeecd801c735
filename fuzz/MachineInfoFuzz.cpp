// The runtime stand-in's machine information reader.

#include <string>

#include "FuzzSupport.h"
#include "SystemInfoParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    const char* szFile = "/mnt/mtd/code/factory_setting/machineinfo.ini";
    vtfuzz::placeFile(szFile, std::string(reinterpret_cast<const char*>(p_pData), p_nSize));
    MachineInfo objInfo;
    // A refusal must leave the device type at 0, the value expected of a fresh object; an accepted
    // file may set any type.
    if (!SystemInfoParser::parseMachineInfo(szFile, objInfo) && objInfo.getDeviceType() != 0)
        vtfuzz::fail("a refused file changed the machine information");
    return 0;
}
