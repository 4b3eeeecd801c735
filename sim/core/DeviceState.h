#pragma once
// The simulated camera's flash and disk: /mnt and /hd1 of the device
// sandbox, which the launcher binds to a state folder that outlives the
// run. On first use they are seeded with the shipped factory files; later
// runs find the schemes the last one saved.

#include <string>
#include <vector>

#include "SensorTypes.h"

namespace vtsim {

// Where the device keeps what the simulator reads and writes.
namespace devicepath {
constexpr const char* kConfigDir = "/mnt/mtd/code/config_file";
constexpr const char* kVersionFile = "/mnt/mtd/code/config_file/snsversion.cfg";
constexpr const char* kMachineInfo = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr const char* kModuleConfig = "/hd1/moduleConfig/moduleConfig.xml";
constexpr const char* kDebugSign = "/mnt/mtd/sign/Debug.sign";
// Written last by the seeding: its presence makes /mnt and /hd1 a state.
constexpr const char* kSeedMarker = "/mnt/vtsim-state";
}  // namespace devicepath

// A shipped factory file ("Style.xml") and where the camera keeps it.
struct FactoryFile {
    const char* pszShipped;
    const char* pszDevice;
};
std::vector<FactoryFile> factoryFiles();

// "/mnt/mtd/code/config_file/sensor2.cfg".
std::string schemeFile(int p_nScheme);

// Seeds an empty device with the factory files of p_strFactoryDir and
// returns true, or returns false for a device seeded earlier. Throws
// SimError for device folders that are not a state: files without the
// marker, or the device's folders replaced by something else.
bool prepareDevice(const std::string& p_strFactoryDir);

// A scheme file's records; throws SimError when it cannot be read or its
// size is not a whole number of records.
std::vector<KeyVal> readSchemeFile(const std::string& p_strPath);
// The stored parameter-set version; false when there is no version file.
bool readVersion(u32& p_nVersion);

// Replaces a file by writing a temporary file beside it and renaming it
// over, so that nobody ever sees it half written. Throws SimError.
void writeFileAtomically(const std::string& p_strPath, const std::string& p_strBytes);

// The debug sign file: level (line 1) and assertion switch (line 2), as the
// library reads them; level 1 and off when there is no file.
struct DebugSign {
    int nLevel = 1;
    bool bAssert = false;
    bool bPresent = false;
};
DebugSign readDebugSign();
void writeDebugSign(int p_nLevel, bool p_bAssert);

}  // namespace vtsim
