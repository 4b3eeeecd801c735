#pragma once
// The results of a test run as JUnit XML, the report CI servers read: a
// testsuite per folder run, named after it; a testcase per run of a script
// (the script's path below that folder as its class, its file name as its
// name, a repetition's number after it, its time); a failure (a line or
// the trace did not hold, or an expected failure passed) or an error (the
// run itself broke) with its message, skipped for a script skipped or
// failing as expected, and what the script printed. The report is always
// well-formed UTF-8, whatever bytes the scripts printed.

#include <string>
#include <vector>

#include "ScriptJob.h"
#include "TestScript.h"

namespace vtsim_test {

// One run of a script: the script, its repetition (1..N) and its result.
struct CaseResult {
    const TestScript* pScript;
    unsigned nRepeat;
    unsigned nRepeats;
    ScriptResult stResult;
};

std::string junitXml(const std::vector<CaseResult>& p_vecCases, double p_dSeconds);

// Text as XML character data or attribute value: markup characters
// escaped; a byte that is no part of well-formed UTF-8, or a character XML
// may not hold (the terminal's escape codes), written as the text "\xNN".
std::string xmlEscaped(const std::string& p_strText);

}  // namespace vtsim_test
