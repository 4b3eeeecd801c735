#pragma once
// The results of a test run as JUnit XML, the report CI servers read: one
// testsuite, one testcase per script (its folder as the class, its file
// name as the name, its time), a failure (a line or the trace did not
// hold) or an error (the run itself broke) with its message, and what the
// script printed.

#include <string>
#include <vector>

#include "ScriptJob.h"
#include "TestScript.h"

namespace vtsim_test {

std::string junitXml(const std::vector<TestScript>& p_vecScripts,
                     const std::vector<ScriptResult>& p_vecResults, double p_dSeconds);

// Text as XML character data or attribute value: markup characters
// escaped, characters XML may not hold (the terminal's escape codes) left out.
std::string xmlEscaped(const std::string& p_strText);

}  // namespace vtsim_test
