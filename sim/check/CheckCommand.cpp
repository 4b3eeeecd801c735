#include "CheckCommand.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "FactoryCheck.h"
#include "Folders.h"
#include "LibraryConsole.h"
#include "SimError.h"
#include "VtsimRun.h"

namespace vtsim {

namespace {

const char* const kCheckUsage =
    "usage: vtsim check [--profile FILE] [--state DIR | FILES...]\n"
    "\n"
    "Reads the factory files as the camera reads them at init and reports each fault as a\n"
    "compiler does (FILE:LINE:COLUMN: error: ...), warnings apart; the exit status is 1\n"
    "when there is an error. It reads the machine information and the module\n"
    "configuration, merges the style and style-diversity files of camera and dome for the\n"
    "unit's module, fits them to the ISP profile's ranges and builds the factory list, with\n"
    "the library's own functions. It writes nothing but the merge file in the sandbox's\n"
    "private /tmp.\n"
    "\n"
    "  (nothing)       the shipped factory files (--factory DIR of vtsim, data/device)\n"
    "  --state DIR     the files of a device state folder where the camera keeps them, and\n"
    "                  the time windows of the schemes saved there\n"
    "  FILES...        these files in place of the shipped ones, each known by its name:\n"
    "                  machineinfo.ini, moduleConfig.xml, Style.xml, StyleDiversity.xml,\n"
    "                  Style_dome.xml, StyleDiversity_dome.xml, NAME.profile\n"
    "  --profile FILE  the ISP's sensor profile (default: the one vtsim runs with)\n";

int usageError(const std::string& p_strMessage)
{
    fprintf(stderr, "vtsim: check: %s (vtsim check --help shows the options)\n", p_strMessage.c_str());
    return kExitUsage;
}

}  // namespace

int checkCommand(const std::vector<std::string>& p_vecArgs, const std::string& p_strFactoryDir,
                 const std::string& p_strProfile)
{
    std::string strState, strProfile = p_strProfile;
    std::vector<std::string> vecFiles;
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        const std::string& strArg = p_vecArgs[i];
        if (strArg == "-h" || strArg == "--help") {
            fputs(kCheckUsage, stdout);
            return kExitOk;
        }
        if (strArg == "--state" || strArg == "--profile") {
            if (i + 1 >= p_vecArgs.size())
                return usageError("missing the value of " + strArg);
            (strArg == "--state" ? strState : strProfile) = p_vecArgs[++i];
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            return usageError("unknown option " + strArg);
        } else {
            vecFiles.push_back(strArg);
        }
    }
    if (!strState.empty() && !vecFiles.empty())
        return usageError("give --state DIR or FILES, not both");
    if (!strState.empty() && !vt::isFolder(strState))
        return usageError("--state " + strState + " is not a folder");

    FactoryFiles stFiles =
        strState.empty() ? shippedFiles(p_strFactoryDir, strProfile) : stateFiles(strState, strProfile);
    std::set<std::string> setNamed;
    try {
        for (const std::string& strFile : vecFiles) {
            nameFile(stFiles, strFile);
            std::string strKind = strFile.substr(strFile.find_last_of('/') + 1);
            if (!setNamed.insert(stFiles.strProfile == strFile ? std::string("profile") : strKind).second)
                return usageError("two files for one factory file: " + strFile);
        }
    } catch (const SimError& e) {
        return usageError(e.what());
    }
    for (std::string* pFile :
         {&stFiles.strMachineInfo, &stFiles.strModuleConfig, &stFiles.strStyle, &stFiles.strDiversity,
          &stFiles.strStyleDome, &stFiles.strDiversityDome, &stFiles.strProfile})
        *pFile = shownPath(*pFile);

    try {
        LibraryConsole objConsole;
        return runFactoryCheck(stFiles, objConsole.terminal(), [&objConsole] { return objConsole.take(); });
    } catch (const SimError& e) {
        fprintf(stderr, "vtsim: check: %s\n", e.what());
        return kExitUsage;
    }
}

}  // namespace vtsim
