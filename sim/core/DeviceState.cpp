/*
 * Seeds the device folders from the shipped factory files on a first start, recognizes on later
 * starts what an earlier seeding left, and reads or replaces single files on the simulated flash.
 * The seeding goes through fixed steps, folders, then files, then the marker, and the check for a
 * half-finished seeding relies on the same tables that drive those steps. Writes go through a
 * temporary file and a rename, whose suffix that check also knows. Most failures surface as
 * SimError; inspectSchemeFile describes them in its result instead.
 */
#include "DeviceState.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Folders.h"
#include "SimError.h"

namespace vtsim {

namespace {

// One table serves the copying, the check for a half-finished seeding and factoryFiles(). The
// folder of a new entry must be in kSeedFolders too, since writing a file makes no folders.
const FactoryFile kSeedFiles[] = {
    {"Style.xml", "/hd1/moduleConfig/sensorConfig/style/Style.xml"},
    {"Style_dome.xml", "/hd1/moduleConfig/sensorConfig/style/Style_dome.xml"},
    {"StyleDiversity.xml", "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml"},
    {"StyleDiversity_dome.xml", "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml"},
    {"moduleConfig.xml", "/hd1/moduleConfig/moduleConfig.xml"},
    {"machineinfo.ini", "/mnt/mtd/code/factory_setting/machineinfo.ini"},
};

// Folders the camera's flash has from the factory on.
const char* const kSeedFolders[] = {
    "/mnt/mtd/code/config_file",
    "/mnt/mtd/code/factory_setting",
    "/mnt/mtd/log",
    "/mnt/mtd/sign",
    "/hd1/moduleConfig/sensorConfig/style",
    "/hd1/moduleConfig/sensorConfig/styleDiversity",
};

// Folders that a state's device must have where they exist at all.
const char* const kDeviceFolders[] = {"/mnt/mtd", "/mnt/mtd/code", "/mnt/mtd/code/config_file",
                                      "/hd1/moduleConfig"};

// Full paths of the entries directly in the folder, in the order readdir gives them; a folder that
// cannot be opened yields an empty list.
std::vector<std::string> entriesOf(const char* p_pszFolder)
{
    std::vector<std::string> vecEntries;
    DIR* pDir = opendir(p_pszFolder);
    if (pDir == nullptr)
        return vecEntries;
    // "." must be left out, or collectEntries would descend into the same folder again and again;
    // ".." would lead it out of the tree.
    while (dirent* pEntry = readdir(pDir))
        if (strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0)
            vecEntries.push_back(std::string(p_pszFolder) + "/" + pEntry->d_name);
    closedir(pDir);
    return vecEntries;
}

void makeFolders(const std::string& p_strPath)
{
    std::string strError;
    if (!vt::makeDirs(p_strPath, &strError))
        throw SimError(strError);
}

std::string readWholeFile(const std::string& p_strPath)
{
    std::string strBytes;
    if (!vt::readFile(p_strPath, strBytes))
        throw SimError("cannot read " + p_strPath + ": " + strerror(errno));
    return strBytes;
}

}  // namespace

std::vector<FactoryFile> factoryFiles() { return {std::begin(kSeedFiles), std::end(kSeedFiles)}; }

std::string schemeFile(int p_nScheme)
{
    return std::string(devicepath::kConfigDir) + "/sensor" + std::to_string(p_nScheme) + ".cfg";
}

namespace {

// seededFrom() strips this same text from the marker's first line; with a changed text, states
// seeded earlier would report an empty origin.
const char* const kMarkerText = "device state of vtsim, seeded from ";

// For the tests of a seeding cut short: VTSIM_SEED_DIES_AFTER names the
// step ("folders", a shipped file's name, "marker") after which the
// process dies as if the power went.
void seedStepDone(const char* p_pszStep)
{
    const char* pszDiesAfter = getenv("VTSIM_SEED_DIES_AFTER");
    // SIGKILL cannot be caught, so no handler or destructor gets to tidy up.
    if (pszDiesAfter != nullptr && strcmp(pszDiesAfter, p_pszStep) == 0)
        raise(SIGKILL);
}

// True when p_strPath is a folder the seeding makes (or one above it) or a
// file it writes (or the temporary file of one).
bool madeBySeeding(const std::string& p_strPath, bool p_bFolder)
{
    if (p_bFolder) {
        // The added slash makes only whole path parts match: "/mnt/mtd/code" counts as above
        // "/mnt/mtd/code/config_file", "/mnt/mtd/co" does not.
        for (const char* pszFolder : kSeedFolders)
            if (std::string(pszFolder) == p_strPath || std::string(pszFolder).rfind(p_strPath + "/", 0) == 0)
                return true;
        return false;
    }
    // The suffix must stay the one writeFileAtomically uses, or a temporary file left by a cut
    // would be taken for a foreign file.
    for (const FactoryFile& stFile : kSeedFiles)
        if (p_strPath == stFile.pszDevice || p_strPath == std::string(stFile.pszDevice) + ".vtsim-new")
            return true;
    return p_strPath == std::string(devicepath::kSeedMarker) + ".vtsim-new";
}

// Every entry below the folder, folders before what they hold.
void collectEntries(const std::string& p_strFolder, std::vector<std::pair<std::string, bool>>& p_vecEntries)
{
    for (const std::string& strEntry : entriesOf(p_strFolder.c_str())) {
        bool bFolder = vt::isFolder(strEntry);
        p_vecEntries.emplace_back(strEntry, bFolder);
        if (bFolder)
            collectEntries(strEntry, p_vecEntries);
    }
}

std::string seededFrom()
{
    std::ifstream objIn(devicepath::kSeedMarker);
    std::string strLine;
    std::getline(objIn, strLine);
    // An unreadable marker or one with another first line gives an empty string, not an error.
    return strLine.rfind(kMarkerText, 0) == 0 ? strLine.substr(strlen(kMarkerText)) : std::string();
}

}  // namespace

DeviceSeed prepareDevice(const std::string& p_strFactoryDir, const std::string& p_strStateName)
{
    for (const char* pszRoot : {"/mnt", "/hd1"})
        if (!vt::isFolder(pszRoot))
            throw SimError(std::string("not a device: ") + pszRoot + " is not a folder");
    DeviceSeed stSeed;
    if (vt::fileExists(devicepath::kSeedMarker)) {
        // A folder that is missing passes; only something else standing in its place is refused.
        for (const char* pszFolder : kDeviceFolders)
            if (vt::fileExists(pszFolder) && !vt::isFolder(pszFolder))
                throw SimError(std::string("not a state folder: ") + pszFolder + " is not a folder");
        // Seeded before, never started: the launcher seeds beside the state
        // folder and hands it over whole.
        stSeed.bFirstStart = !vt::fileExists(devicepath::kVersionFile);
        stSeed.strSeededFrom = seededFrom();
        return stSeed;
    }
    std::vector<std::pair<std::string, bool>> vecFound;
    collectEntries("/mnt", vecFound);
    collectEntries("/hd1", vecFound);
    if (!vecFound.empty()) {
        // Foreign entries are looked for first, so the advice to clear the state is given only
        // when every entry found is one the seeding could have made.
        for (const auto& entry : vecFound)
            if (!madeBySeeding(entry.first, entry.second))
                throw SimError("not a state folder: " + entry.first + " is there but " +
                               devicepath::kSeedMarker + " is not (start with an empty folder)");
        if (p_strStateName.empty())
            throw SimError("the device is half-seeded (its first start was cut short): empty /mnt and "
                           "/hd1 for a fresh start");
        throw SimError(p_strStateName + " is half-seeded (its first start was cut short): rm -rf " +
                       p_strStateName + " clears it, and the next start seeds it afresh");
    }
    // Reads every shipped file once and drops the bytes, so that a missing one throws while the
    // device is still empty and not half-seeded.
    for (const FactoryFile& stFile : kSeedFiles)
        readWholeFile(p_strFactoryDir + "/" + stFile.pszShipped);
    for (const char* pszFolder : kSeedFolders)
        makeFolders(pszFolder);
    seedStepDone("folders");
    for (const FactoryFile& stFile : kSeedFiles) {
        writeFileAtomically(stFile.pszDevice, readWholeFile(p_strFactoryDir + "/" + stFile.pszShipped));
        seedStepDone(stFile.pszShipped);
    }
    // A cut before this file is in place leaves entries without a marker, which the next start
    // reports as half-seeded.
    writeFileAtomically(devicepath::kSeedMarker, kMarkerText + p_strFactoryDir + "\n");
    seedStepDone("marker");
    stSeed.bFirstStart = true;
    stSeed.strSeededFrom = p_strFactoryDir;
    return stSeed;
}

std::vector<KeyVal> readSchemeFile(const std::string& p_strPath)
{
    if (!vt::fileExists(p_strPath))
        throw SimError("no saved scheme: " + p_strPath + " does not exist");
    std::string strBytes = readWholeFile(p_strPath);
    // With records of 8 bytes, 24 bytes give three records and 20 are refused. An empty file
    // passes and gives none, whereas inspectSchemeFile calls it a problem.
    if (strBytes.size() % sizeof(KeyVal) != 0)
        throw SimError(p_strPath + " holds " + std::to_string(strBytes.size()) +
                       " bytes, not a whole number of 8-byte records");
    std::vector<KeyVal> vecRecords(strBytes.size() / sizeof(KeyVal));
    // The records lie on the flash little-endian, as on every target we run.
    if (!vecRecords.empty())
        memcpy(vecRecords.data(), strBytes.data(), strBytes.size());
    return vecRecords;
}

SchemeFileState inspectSchemeFile(const std::string& p_strPath)
{
    SchemeFileState stState;
    if (!vt::fileExists(p_strPath)) {
        stState.strProblem = "no file";
        return stState;
    }
    std::string strBytes;
    try {
        strBytes = readWholeFile(p_strPath);
    } catch (const SimError&) {
        stState.strProblem = "unreadable";
        return stState;
    }
    // Needs its own test, because a size of 0 would pass the whole-records test below.
    if (strBytes.empty()) {
        stState.strProblem = "empty";
        return stState;
    }
    if (strBytes.size() % sizeof(KeyVal) != 0) {
        stState.strProblem = std::to_string(strBytes.size()) + " bytes, not whole records";
        return stState;
    }
    stState.records.resize(strBytes.size() / sizeof(KeyVal));
    memcpy(stState.records.data(), strBytes.data(), strBytes.size());
    return stState;
}

bool readVersion(u32& p_nVersion)
{
    if (!vt::fileExists(devicepath::kVersionFile))
        return false;
    std::string strBytes = readWholeFile(devicepath::kVersionFile);
    // A file too short for a version counts as none and leaves p_nVersion untouched; bytes after
    // the version are ignored.
    if (strBytes.size() < sizeof(u32))
        return false;
    memcpy(&p_nVersion, strBytes.data(), sizeof(u32));
    return true;
}

void writeFileAtomically(const std::string& p_strPath, const std::string& p_strBytes)
{
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within one file system.
    std::string strTemp = p_strPath + ".vtsim-new";
    // O_TRUNC lets a temporary file left by an earlier cut be reused.
    int nFd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (nFd < 0)
        throw SimError("cannot write " + p_strPath + ": " + strerror(errno));
    size_t nDone = 0;
    // write may take fewer bytes than asked: if 60 of 100 go out, the next pass offers the
    // remaining 40. An interrupted call is simply repeated.
    while (nDone < p_strBytes.size()) {
        ssize_t nWritten = write(nFd, p_strBytes.data() + nDone, p_strBytes.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0) {
            // Saved first, since close and unlink can change errno before the message is built.
            int nErrno = errno;
            close(nFd);
            unlink(strTemp.c_str());
            throw SimError("cannot write " + p_strPath + ": " + strerror(nErrno));
        }
        nDone += static_cast<size_t>(nWritten);
    }
    // The bytes are flushed before the rename, so the final name is not given to content still
    // waiting to be written.
    if (fsync(nFd) != 0 || close(nFd) != 0 || rename(strTemp.c_str(), p_strPath.c_str()) != 0) {
        int nErrno = errno;
        unlink(strTemp.c_str());
        throw SimError("cannot write " + p_strPath + ": " + strerror(nErrno));
    }
}

DebugSign readDebugSign()
{
    DebugSign stSign;
    std::ifstream objIn(devicepath::kDebugSign);
    if (!objIn)
        return stSign;
    stSign.bPresent = true;
    // The library reads both lines with strtol: digits up to the first other
    // character, 0 for a line without any; an empty line keeps the default.
    std::string strLine;
    if (std::getline(objIn, strLine) && !strLine.empty())
        stSign.nLevel = static_cast<int>(strtol(strLine.c_str(), nullptr, 10));
    // Any nonzero number switches assertions on; a file with only the line "3" gives level 3 and
    // leaves them off.
    if (std::getline(objIn, strLine) && !strLine.empty())
        stSign.bAssert = strtol(strLine.c_str(), nullptr, 10) != 0;
    return stSign;
}

void writeDebugSign(int p_nLevel, bool p_bAssert)
{
    // The folder may be absent, and the write below would then fail to create its temporary file.
    makeFolders("/mnt/mtd/sign");
    writeFileAtomically(devicepath::kDebugSign,
                        std::to_string(p_nLevel) + "\n" + (p_bAssert ? "1" : "0") + "\n");
}

}  // namespace vtsim
