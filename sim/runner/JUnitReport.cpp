/*
 * Turns the results of test scripts into one JUnit XML report. junitXml groups the cases by suite,
 * has testcase write an element for each, and adds every result to the suite's Counts and to the
 * grand total. Names, messages and captured output pass through xmlEscaped, directly or by way of
 * attribute, so that odd bytes from a script cannot break the document. The report is built in
 * memory and returned as a string; writing it out is left to the caller.
 */
#include "JUnitReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace vtsim_test {

namespace {

std::string seconds(double p_dSeconds)
{
    char szSeconds[32];
    // Three decimals: 1.2346 becomes "1.235".
    snprintf(szSeconds, sizeof(szSeconds), "%.3f", p_dSeconds);
    return szSeconds;
}

std::string attribute(const char* p_pszName, const std::string& p_strValue)
{
    // The leading space lets calls be chained straight after an element's name. The attribute name
    // is not escaped, so it must be a fixed, valid one.
    return std::string(" ") + p_pszName + "=\"" + xmlEscaped(p_strValue) + "\"";
}

// The bytes of the character XML may hold at p_nAt in well-formed UTF-8;
// 0 when there is none (a stray or cut byte, an overlong form, a
// surrogate, U+FFFE, U+FFFF, a control character but tab and line ends).
size_t xmlCharAt(const std::string& p_strText, size_t p_nAt)
{
    // p_nAt must lie inside the text. The cast matters because char may be signed, and bytes from
    // 0x80 up would then compare as negative.
    unsigned char c = static_cast<unsigned char>(p_strText[p_nAt]);
    if (c < 0x80)
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    size_t nBytes = 0;
    uint32_t nCode = 0;
    // The lead byte gives the length, and the mask keeps its share of the code. C0 and C1 could
    // begin only overlong forms, and F5 and above only codes past U+10FFFF, so they end in the
    // last branch together with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        nBytes = 2;
        nCode = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        nBytes = 3;
        nCode = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        nBytes = 4;
        nCode = c & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop, so that a character cut off at the end of the text is not read past
    // it.
    if (p_nAt + nBytes > p_strText.size())
        return 0;
    for (size_t i = 1; i < nBytes; ++i) {
        unsigned char b = static_cast<unsigned char>(p_strText[p_nAt + i]);
        if ((b & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        nCode = (nCode << 6) | (b & 0x3Fu);
    }
    // Catches a code that fewer bytes could carry: E0 80 AF gives 0x2F, which is below 0x800 and
    // so refused.
    bool bShortest = (nBytes == 2 && nCode >= 0x80) || (nBytes == 3 && nCode >= 0x800) ||
                     (nBytes == 4 && nCode >= 0x10000 && nCode <= 0x10FFFF);
    bool bAllowed = !(nCode >= 0xD800 && nCode <= 0xDFFF) && nCode != 0xFFFE && nCode != 0xFFFF;
    return bShortest && bAllowed ? nBytes : 0;
}

// Maps an outcome to the child element that reports it, or null for a pass, which needs none.
// Counts::add groups the outcomes the same way; the two must change together, or the totals will
// not match the elements.
const char* outcomeElement(ScriptResult::Outcome p_eOutcome)
{
    switch (p_eOutcome) {
    case ScriptResult::Failed:
    case ScriptResult::UnexpectedPass: return "failure";
    case ScriptResult::Broken: return "error";
    case ScriptResult::Skipped:
    case ScriptResult::ExpectedFailure: return "skipped";
    case ScriptResult::Passed: break;
    }
    return nullptr;
}

std::string testcase(const CaseResult& p_stCase)
{
    const TestScript& stScript = *p_stCase.pScript;
    const ScriptResult& stResult = p_stCase.stResult;
    std::string strName = std::filesystem::path(stScript.strName).filename().string();
    // Tells repeats of one script apart, as in "name [2/3]"; a single run keeps the plain name.
    if (p_stCase.nRepeats > 1)
        strName += " [" + std::to_string(p_stCase.nRepeat) + "/" + std::to_string(p_stCase.nRepeats) + "]";
    std::string strXml = "    <testcase" + attribute("classname", stScript.strInSuite) +
                         attribute("name", strName) + attribute("file", stScript.strName) +
                         attribute("time", seconds(stResult.dSeconds)) + ">\n";
    if (const char* pszElement = outcomeElement(stResult.eOutcome)) {
        std::string strMessage = stResult.strMessage;
        // A skipped script has its reason in the script itself, so that text replaces the result's
        // message.
        if (stResult.eOutcome == ScriptResult::Skipped)
            strMessage = stScript.strSkip;
        if (stResult.eOutcome == ScriptResult::ExpectedFailure)
            strMessage = "xfail: " + stScript.strXfail + " (failed as expected: " + stResult.strMessage + ")";
        // The last arm means an expected failure: a pass has no element and does not get this far.
        const char* pszType = stResult.eOutcome == ScriptResult::Failed           ? "script failed"
                              : stResult.eOutcome == ScriptResult::UnexpectedPass ? "unexpected pass"
                              : stResult.eOutcome == ScriptResult::Broken         ? "run broken"
                              : stResult.eOutcome == ScriptResult::Skipped        ? "skip"
                                                                                  : "xfail";
        strXml += std::string("      <") + pszElement + attribute("message", strMessage) +
                  attribute("type", pszType);
        // Failed and broken runs carry their error output as the element's body; the other
        // outcomes close the element at once.
        bool bBody = stResult.eOutcome == ScriptResult::Failed || stResult.eOutcome == ScriptResult::Broken;
        strXml += bBody ? ">" + xmlEscaped(stResult.strErr) + "</" + pszElement + ">\n" : "/>\n";
    }
    // A skipped script gets no output elements; the other outcomes keep both, even when they are
    // empty.
    if (stResult.eOutcome != ScriptResult::Skipped) {
        strXml += "      <system-out>" + xmlEscaped(stResult.strOut) + "</system-out>\n";
        strXml += "      <system-err>" + xmlEscaped(stResult.strErr) + "</system-err>\n";
    }
    return strXml + "    </testcase>\n";
}

// Totals for one suite or for the whole report. A case adds to at most one of failures, errors and
// skipped, so the passes are the tests less those three.
struct Counts {
    size_t nTests = 0, nFailures = 0, nErrors = 0, nSkipped = 0;
    double dSeconds = 0;
    void add(const ScriptResult& p_stResult)
    {
        ++nTests;
        nFailures += p_stResult.eOutcome == ScriptResult::Failed ||
                     p_stResult.eOutcome == ScriptResult::UnexpectedPass;
        nErrors += p_stResult.eOutcome == ScriptResult::Broken;
        nSkipped += p_stResult.eOutcome == ScriptResult::Skipped ||
                    p_stResult.eOutcome == ScriptResult::ExpectedFailure;
        dSeconds += p_stResult.dSeconds;
    }
    // The time is passed in and not read from dSeconds, because a suite shows the sum of its cases
    // while the top element shows the duration junitXml was given.
    std::string attributes(double p_dSeconds) const
    {
        return attribute("tests", std::to_string(nTests)) + attribute("failures", std::to_string(nFailures)) +
               attribute("errors", std::to_string(nErrors)) + attribute("skipped", std::to_string(nSkipped)) +
               attribute("time", seconds(p_dSeconds));
    }
};

}  // namespace

std::string xmlEscaped(const std::string& p_strText)
{
    std::string strOut;
    // The loop head has no step: the five escaped characters advance by one at the foot, and the
    // default branch advances by the character's whole length.
    for (size_t i = 0; i < p_strText.size();) {
        char c = p_strText[i];
        switch (c) {
        case '&': strOut += "&amp;"; break;
        case '<': strOut += "&lt;"; break;
        case '>': strOut += "&gt;"; break;
        case '"': strOut += "&quot;"; break;
        case '\'': strOut += "&apos;"; break;
        default: {
            size_t nBytes = xmlCharAt(p_strText, i);
            if (nBytes == 0) {
                char szByte[8];
                // A byte that XML cannot hold becomes visible text, so 0x1B is written as the four
                // characters \x1b. One byte is used up, and the scan resumes at the next.
                snprintf(szByte, sizeof(szByte), "\\x%02x", static_cast<unsigned char>(c));
                strOut += szByte;
                nBytes = 1;
            } else {
                strOut.append(p_strText, i, nBytes);
            }
            i += nBytes;
            // Continues the for loop, which skips the step at its foot; a break would advance once
            // too often.
            continue;
        }
        }
        ++i;
    }
    return strOut;
}

std::string junitXml(const std::vector<CaseResult>& p_vecCases, double p_dSeconds)
{
    // The suites in the order they first come, each with its cases.
    std::vector<std::string> vecSuites;
    for (const CaseResult& stCase : p_vecCases)
        if (std::find(vecSuites.begin(), vecSuites.end(), stCase.pScript->strSuite) == vecSuites.end())
            vecSuites.push_back(stCase.pScript->strSuite);
    Counts stAll;
    std::string strSuites;
    for (const std::string& strSuite : vecSuites) {
        Counts stCounts;
        std::string strCases;
        // Goes through all cases for each suite, so the cases of a suite need not stand together,
        // and they keep their given order.
        for (const CaseResult& stCase : p_vecCases) {
            if (stCase.pScript->strSuite != strSuite)
                continue;
            stCounts.add(stCase.stResult);
            stAll.add(stCase.stResult);
            strCases += testcase(stCase);
        }
        strSuites += "  <testsuite" + attribute("name", strSuite) + stCounts.attributes(stCounts.dSeconds) +
                     ">\n" + strCases + "  </testsuite>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attribute("name", "vtsim test") +
           stAll.attributes(p_dSeconds) + ">\n" + strSuites + "</testsuites>\n";
}

}  // namespace vtsim_test
