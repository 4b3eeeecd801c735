#pragma once
// The scripts a test run is made of: every *.vt file below the folders
// named, and the files named, each with what its header lines ask for.
//
// A header is a comment line "# NAME: VALUE" before the script's first
// command: "# trace: NAME" (the golden trace, a path below the script's
// folder), "# profile: FILE" (the ISP's sensor profile: beside the script,
// or one of the shipped profiles by its name), "# factory: DIR" (the factory
// files the device is seeded with), "# timeout: S", "# skip: REASON" and
// "# xfail: REASON" (a failure is expected; a pass is reported as one that
// came unexpectedly). A line that looks like a header but is not one of
// these, or is not written so ("#trace:", "# Trace:", a name left empty, a
// header given twice or after the first command), makes the script broken,
// naming its line: a mistyped header must not turn a check off unseen.

#include <string>
#include <vector>

namespace vtsim_test {

struct TestScript {
    std::string strName;  // the path as given or found, for people
    std::string strPath;  // absolute
    std::string strSuite;  // the folder run it belongs to, as given ("." for the current one)
    std::string strInSuite;  // its path below that folder
    std::string strTrace;  // absolute path of its trace; empty when it names none
    std::string strProfile;  // absolute path of the profile its header names; empty for none
    std::string strFactory;  // absolute path of the factory folder its header names; empty for none
    double dTimeout = 0;  // seconds its header gives; 0 for none
    std::string strSkip;  // why it is skipped; empty: it runs
    std::string strXfail;  // why it is expected to fail; empty: it must pass
    std::string strProblem;  // "x.vt:3: ...": a header that cannot be followed; it does not run
};

// In the order given, a folder's scripts sorted by path. Throws
// std::runtime_error naming a path that is neither a folder nor a script.
// p_strShippedProfiles is the folder whose *.profile files a header may
// name by their name alone.
std::vector<TestScript> findScripts(const std::vector<std::string>& p_vecPaths,
                                    const std::string& p_strShippedProfiles);

// The headers of a script's text into p_stScript (strName and strPath set).
void readHeaders(const std::string& p_strText, TestScript& p_stScript,
                 const std::string& p_strShippedProfiles);

}  // namespace vtsim_test
