#pragma once
// The failures of the last run, kept beside the tests for --rerun-failed:
// a file ".vtsim-test-failed" in each folder run, one script a line (its
// path below the folder). A run takes out the scripts it ran and puts in
// those that failed; the scripts it did not run keep their entries.

#include <set>
#include <string>

namespace vtsim_test {

constexpr const char* kLastFailedFile = ".vtsim-test-failed";

// The scripts of p_strSuite that failed when they last ran; false when
// there is no record of a run there.
bool readLastFailed(const std::string& p_strSuite, std::set<std::string>& p_setFailed);

// Empty, or why the record could not be written.
std::string recordRun(const std::string& p_strSuite, const std::set<std::string>& p_setRan,
                      const std::set<std::string>& p_setFailed);

}  // namespace vtsim_test
