/*
 * Turns the finished results of a run into one JUnit XML string, which the caller writes out.
 * junitXml counts the outcomes, opens the document with the totals, then appends one testcase per
 * script by index, so scripts and results must stand in the same order. Attribute values and
 * captured output pass through xmlEscaped before they reach the markup. Nothing here keeps state
 * between calls.
 */
#include "JUnitReport.h"

#include <cstdio>
#include <filesystem>

namespace vtsim_test {

namespace {

std::string seconds(double p_dSeconds)
{
    char szSeconds[32];
    snprintf(szSeconds, sizeof(szSeconds), "%.3f", p_dSeconds);
    return szSeconds;
}

std::string attribute(const char* p_pszName, const std::string& p_strValue)
{
    return std::string(" ") + p_pszName + "=\"" + xmlEscaped(p_strValue) + "\"";
}

std::string testcase(const TestScript& p_stScript, const ScriptResult& p_stResult)
{
    // The name splits at its last slash: sim/examples/day.vt gives classname sim/examples and name
    // day.vt. A script in the current folder has no parent path, so its classname becomes a dot
    // rather than an empty value.
    std::filesystem::path objName(p_stScript.strName);
    std::string strFolder = objName.parent_path().string();
    std::string strXml = "    <testcase" + attribute("classname", strFolder.empty() ? "." : strFolder) +
                         attribute("name", objName.filename().string()) +
                         attribute("file", p_stScript.strName) +
                         attribute("time", seconds(p_stResult.dSeconds)) + ">\n";
    // A passed script gets neither element; an outcome other than Passed and Failed counts as an
    // error.
    if (p_stResult.eOutcome != ScriptResult::Passed) {
        bool bFailure = p_stResult.eOutcome == ScriptResult::Failed;
        const char* pszElement = bFailure ? "failure" : "error";
        strXml += std::string("      <") + pszElement + attribute("message", p_stResult.strMessage) +
                  attribute("type", bFailure ? "script failed" : "run broken") + ">" +
                  xmlEscaped(p_stResult.strErr) + "</" + pszElement + ">\n";
    }
    strXml += "      <system-out>" + xmlEscaped(p_stResult.strOut) + "</system-out>\n";
    strXml += "      <system-err>" + xmlEscaped(p_stResult.strErr) + "</system-err>\n";
    return strXml + "    </testcase>\n";
}

}  // namespace

std::string xmlEscaped(const std::string& p_strText)
{
    std::string strOut;
    for (char c : p_strText) {
        // Compared as unsigned, because where char is signed the bytes of a UTF-8 character are
        // negative and would be dropped as control characters. An escape code loses just its ESC
        // byte: ESC[31m leaves [31m.
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '&': strOut += "&amp;"; break;
        case '<': strOut += "&lt;"; break;
        case '>': strOut += "&gt;"; break;
        case '"': strOut += "&quot;"; break;
        case '\'': strOut += "&apos;"; break;
        default:
            if (u >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                strOut += c;
        }
    }
    return strOut;
}

std::string junitXml(const std::vector<TestScript>& p_vecScripts,
                     const std::vector<ScriptResult>& p_vecResults, double p_dSeconds)
{
    size_t nFailures = 0, nErrors = 0;
    for (const ScriptResult& stResult : p_vecResults) {
        nFailures += stResult.eOutcome == ScriptResult::Failed ? 1 : 0;
        nErrors += stResult.eOutcome == ScriptResult::Broken ? 1 : 0;
    }
    // The same totals go on the outer and the inner element: five scripts with one failed and one
    // broken give tests 5, failures 1, errors 1.
    std::string strCounts = attribute("tests", std::to_string(p_vecScripts.size())) +
                            attribute("failures", std::to_string(nFailures)) +
                            attribute("errors", std::to_string(nErrors)) +
                            attribute("time", seconds(p_dSeconds));
    std::string strXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
                         attribute("name", "vtsim test") + strCounts + ">\n  <testsuite" +
                         attribute("name", "vtsim test") + strCounts + attribute("skipped", "0") + ">\n";
    for (size_t i = 0; i < p_vecScripts.size(); ++i)
        strXml += testcase(p_vecScripts[i], p_vecResults[i]);
    return strXml + "  </testsuite>\n</testsuites>\n";
}

}  // namespace vtsim_test
