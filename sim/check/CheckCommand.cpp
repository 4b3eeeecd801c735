/*
 * Turns the words after "check" into a FactoryFiles record and hands it to runFactoryCheck. The
 * words are parsed first, then a default set of paths is chosen (shipped files or a state folder),
 * then each named file replaces the default of its kind, and last the paths are shortened for
 * display. A command line that is refused ends before the check starts. A SimError, whether from
 * naming the files or from the check itself, ends in kExitUsage too.
 */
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
    "usage: vtsim check [--profile FILE] [--state DIR | [--as KIND] FILE...]\n"
    "\n"
    "Reads the factory files as the camera reads them at init and reports each\n"
    "fault as a compiler does (FILE:LINE:COLUMN: error: ...), warnings apart. It\n"
    "reads the machine information and the module configuration, merges the style\n"
    "and style-diversity files of camera and dome for the unit's module, fits them\n"
    "to the ISP profile's ranges and builds the factory list, with the library's\n"
    "own functions. It writes nothing. Exit status: 0 without errors (warnings\n"
    "alone pass), 1 with errors, 2 for a command line it cannot follow.\n"
    "\n"
    "  (nothing)       the shipped factory files (--factory DIR of vtsim,\n"
    "                  data/device)\n"
    "  --state DIR     the files of a device state folder where the camera keeps\n"
    "                  them, and the time windows of the schemes saved there\n"
    "  FILE...         these files in place of the shipped ones, each known by its\n"
    "                  shipped name (machineinfo.ini, moduleConfig.xml, Style.xml,\n"
    "                  StyleDiversity.xml, Style_dome.xml, StyleDiversity_dome.xml,\n"
    "                  NAME.profile) or else by what it holds\n"
    "  --as KIND FILE  FILE is of this kind: style, style-dome, diversity,\n"
    "                  diversity-dome, machine-info, module-config or profile\n"
    "  --profile FILE  the ISP's sensor profile (default: the one vtsim runs with)\n";

// Writes to standard error and hands back the exit status, so that a caller refuses the command
// line and leaves in one return statement.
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
    // The files named, each with the kind --as gave it (empty: none).
    std::vector<std::pair<std::string, std::string>> vecFiles;
    // The word of a --as that still waits for its FILE; empty when none waits.
    std::string strAs;
    for (size_t i = 0; i < p_vecArgs.size(); ++i) {
        const std::string& strArg = p_vecArgs[i];
        if (strArg == "-h" || strArg == "--help") {
            fputs(kCheckUsage, stdout);
            return kExitOk;
        }
        // Each of these takes the next word as its value whatever it looks like, even one with a
        // leading dash. Given twice, the later value replaces the earlier one.
        if (strArg == "--state" || strArg == "--profile" || strArg == "--as") {
            if (i + 1 >= p_vecArgs.size())
                return usageError("missing the value of " + strArg);
            const std::string& strValue = p_vecArgs[++i];
            // Refused here, before it is stored, so that further down an empty kindNamed(strAs)
            // can only mean that no --as was given.
            if (strArg == "--as" && kindNamed(strValue).empty())
                return usageError(
                    "--as " + strValue +
                    ": the kinds are style, style-dome, diversity, diversity-dome, machine-info, "
                    "module-config and profile");
            (strArg == "--state" ? strState : strArg == "--profile" ? strProfile : strAs) = strValue;
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            // A lone "-" does not come here: it is too short for an option and counts as a file
            // name below.
            return usageError("unknown option " + strArg);
        } else {
            // Stores the kind rather than the word, so "style-dome" becomes "Style_dome.xml".
            // strAs is then cleared because one --as covers one file only.
            vecFiles.emplace_back(strArg, kindNamed(strAs));
            strAs.clear();
        }
    }
    if (!strAs.empty())
        return usageError("--as " + strAs + " names the kind of the FILE after it, and none follows");
    if (!strState.empty() && !vecFiles.empty())
        return usageError("give --state DIR or FILES, not both");
    if (!strState.empty() && !vt::isFolder(strState))
        return usageError("--state " + strState + " is not a folder");

    FactoryFiles stFiles =
        strState.empty() ? shippedFiles(p_strFactoryDir, strProfile) : stateFiles(strState, strProfile);
    // A kind by --as, else by the file's shipped name, else by what it
    // holds; a style diversity known by its content goes with the style
    // named beside it.
    bool bDomeStyle = false, bCameraStyle = false;
    // First pass: settles the kinds that --as or the name gives, and notes which styles are
    // present. A kind found by content is not stored yet, since that of a diversity depends on
    // both flags, and a style may be named after it. A reason in strWhy is dropped here; the
    // second pass meets the same file again and reports it.
    for (auto& stFile : vecFiles) {
        if (stFile.second.empty())
            stFile.second = kindOfName(stFile.first);
        std::string strWhy;
        std::string strKind =
            stFile.second.empty() ? kindOfContent(stFile.first, false, strWhy) : stFile.second;
        bDomeStyle = bDomeStyle || strKind == "Style_dome.xml";
        bCameraStyle = bCameraStyle || strKind == "Style.xml";
    }
    std::vector<std::string> vecNotes;
    std::set<std::string> setNamed;
    try {
        for (auto& stFile : vecFiles) {
            if (stFile.second.empty()) {
                std::string strWhy;
                // With only a dome style beside it, a rules file of unknown name becomes
                // StyleDiversity_dome.xml. With both styles named, or neither, p_bDome is false
                // and the file's own name decides.
                stFile.second = kindOfContent(stFile.first, bDomeStyle && !bCameraStyle, strWhy);
                if (stFile.second.empty())
                    return usageError("cannot tell which factory file " + stFile.first + " is: " + strWhy +
                                      " (--as KIND says it)");
                // Held back until all files are accepted, so that a refused command line prints no
                // notes.
                vecNotes.push_back(
                    shownPath(stFile.first) + " is taken for " +
                    (stFile.second == "profile" ? std::string("the ISP's profile") : stFile.second) +
                    " by what it holds (--as KIND says otherwise)");
            }
            nameFile(stFiles, stFile.first, stFile.second);
            // The kind is the key, so Style.xml given twice from different folders is refused. The
            // second path has already replaced the first by then, which has no effect as the
            // command ends here.
            if (!setNamed.insert(stFile.second).second)
                return usageError("two files for one factory file (" + stFile.second + "): " + stFile.first);
        }
    } catch (const SimError& e) {
        return usageError(e.what());
    }
    for (const std::string& strNote : vecNotes)
        printf("vtsim check: %s\n", strNote.c_str());
    // Done after the kinds are settled, as it rewrites the paths that the check opens and prints.
    // A relative path names the same file only while the working folder stays the same.
    for (std::string* pFile :
         {&stFiles.strMachineInfo, &stFiles.strModuleConfig, &stFiles.strStyle, &stFiles.strDiversity,
          &stFiles.strStyleDome, &stFiles.strDiversityDome, &stFiles.strProfile})
        *pFile = shownPath(*pFile);

    try {
        // Lives through the whole check, since both the stream and the callback belong to it. It
        // is destroyed when the try block is left, so before the handler below prints its message.
        LibraryConsole objConsole;
        return runFactoryCheck(stFiles, objConsole.terminal(), [&objConsole] { return objConsole.take(); });
    } catch (const SimError& e) {
        fprintf(stderr, "vtsim: check: %s\n", e.what());
        return kExitUsage;
    }
}

}  // namespace vtsim
