#pragma once
// The scripts a test run is made of: every *.vt file below the folders
// named, and the files named, each with the trace its header names
// ("# trace: name.trace", beside the script).

#include <string>
#include <vector>

namespace vtsim_test {

struct TestScript {
    std::string strName;  // the path as given or found, for people
    std::string strPath;  // absolute
    std::string strTrace;  // absolute path of its trace; empty when it names none
};

// In the order given, a folder's scripts sorted by path. Throws
// std::runtime_error naming a path that is neither a folder nor a script.
std::vector<TestScript> findScripts(const std::vector<std::string>& p_vecPaths);

// The trace a script's text names, relative to its folder; empty for none.
std::string namedTrace(const std::string& p_strText);

}  // namespace vtsim_test
