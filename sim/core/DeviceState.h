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

// What the start found: a device seeded now or by the launcher that has
// not started since (the library will write its scheme files from the
// factory values), and the factory files it was seeded with.
struct DeviceSeed {
    bool bFirstStart = false;
    std::string strSeededFrom;
};

// Seeds an empty device with the factory files of p_strFactoryDir, or
// finds one seeded earlier. Throws SimError for device folders that are
// not a state: a seeding cut short (named as such, with what clears it;
// p_strStateName names the state folder for that, empty for the bare /mnt
// and /hd1), files without the marker, or the device's folders replaced by
// something else.
DeviceSeed prepareDevice(const std::string& p_strFactoryDir, const std::string& p_strStateName);

// A scheme file's records; throws SimError when it cannot be read or its
// size is not a whole number of records.
std::vector<KeyVal> readSchemeFile(const std::string& p_strPath);
// The stored parameter-set version; false when there is no version file.
bool readVersion(u32& p_nVersion);

// A scheme file as it lies on the flash: its records, or why it holds no
// whole scheme ("no file", "empty", "13 bytes, not whole records"; the
// records are empty then).
struct SchemeFileState {
    std::vector<KeyVal> records;
    std::string strProblem;
};
SchemeFileState inspectSchemeFile(const std::string& p_strPath);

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
