// Reads the machine information file (format in README.md) with inih:
// section [machine], keys devicetype, hardwaremodel and hardwarecode.
// Other sections and keys are ignored.

#include <ini.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ParseText.h"
#include "SystemInfoParser.h"

namespace {

struct MachineInfoFields {
    MachineInfo objInfo;
    bool bDeviceType = false;
    bool bHardwareModel = false;
    bool bHardwareCode = false;
};

// inih handler: nonzero to go on, zero marks the line as an error.
int onEntry(void* p_pUser, const char* p_szSection, const char* p_szName, const char* p_szValue)
{
    MachineInfoFields* pFields = static_cast<MachineInfoFields*>(p_pUser);
    if (strcasecmp(p_szSection, "machine") != 0) {
        return 1;
    }
    if (strcasecmp(p_szName, "devicetype") == 0) {
        int nType = 0;
        if (!parseWholeInt(p_szValue, &nType)) {
            return 0;
        }
        pFields->objInfo.setDeviceType(nType);
        pFields->bDeviceType = true;
    } else if (strcasecmp(p_szName, "hardwaremodel") == 0) {
        pFields->objInfo.setHardwareModel(p_szValue);
        pFields->bHardwareModel = true;
    } else if (strcasecmp(p_szName, "hardwarecode") == 0) {
        pFields->objInfo.setHardwareCode(p_szValue);
        pFields->bHardwareCode = true;
    }
    return 1;
}

const char* firstMissing(const MachineInfoFields& p_stFields)
{
    if (!p_stFields.bDeviceType) {
        return "devicetype";
    }
    if (!p_stFields.bHardwareModel) {
        return "hardwaremodel";
    }
    if (!p_stFields.bHardwareCode) {
        return "hardwarecode";
    }
    return nullptr;
}

}  // namespace

bool SystemInfoParser::parseMachineInfo(const std::string& p_strPath, MachineInfo& p_objInfo)
{
    // A folder opens but reads as nothing, a pipe would block: only a
    // regular file is read.
    struct stat stFile {};
    bool bRegular = stat(p_strPath.c_str(), &stFile) == 0 && S_ISREG(stFile.st_mode);
    MachineInfoFields stFields;
    int nResult = bRegular ? ini_parse(p_strPath.c_str(), onEntry, &stFields) : -1;
    if (nResult < 0) {
        std::printf("[runtime] machineinfo: cannot read %s\n", p_strPath.c_str());
        std::fflush(stdout);
        return false;
    }
    if (nResult != 0) {
        std::printf("[runtime] machineinfo: %s is malformed (line %d)\n", p_strPath.c_str(), nResult);
        std::fflush(stdout);
        return false;
    }
    const char* szMissing = firstMissing(stFields);
    if (szMissing) {
        std::printf("[runtime] machineinfo: %s has no %s in [machine]\n", p_strPath.c_str(), szMissing);
        std::fflush(stdout);
        return false;
    }
    p_objInfo = stFields.objInfo;
    return true;
}
