/*
 * Turns the paths a run was given into script records, and reads from each script's leading
 * comment lines which trace, profile, factory folder, timeout, skip or expected failure it asks
 * for. findScripts walks the paths and hands each script to scriptAt, which loads the text, fills
 * in the names and calls readHeaders. That one takes a line apart with headerLine, matches its
 * word through headerMeant and lets traceOf, profileOf or parseSeconds judge the value. A header
 * that cannot be followed does not throw: its reason goes into strProblem.
 */
#include "TestScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "Folders.h"

namespace fs = std::filesystem;

namespace vtsim_test {

namespace {

// In lower case, since headerMeant lowers only the script's word before comparing. A name added
// here also needs a place in kHeaderList and a branch of its own in readHeaders, whose last else
// takes what is left as xfail.
const char* const kHeaders[] = {"trace", "profile", "factory", "timeout", "skip", "xfail"};
const char* const kHeaderList = "# trace:, # profile:, # factory:, # timeout:, # skip: and # xfail:";
// The byte-order mark some editors put before the first line.
const std::string kBom = "\xEF\xBB\xBF";

bool isScript(const fs::path& p_objPath)
{
    return p_objPath.extension() == ".vt" && fs::is_regular_file(p_objPath);
}

std::string lower(std::string p_strText)
{
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // may hold for bytes above 127.
    for (char& c : p_strText)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return p_strText;
}

// Edits (insert, remove, change, swap two neighbours) from one word to the
// other, as far as p_nMost; p_nMost + 1 when there are more.
size_t editsBetween(const std::string& a, const std::string& b, size_t p_nMost)
{
    // Each edit changes the length by one at most, so a larger difference in length settles the
    // answer without the table. The larger size stands first in the subtraction because size_t
    // would wrap.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > p_nMost)
        return p_nMost + 1;
    // d[i][j] holds the edits between the first i characters of a and the first j of b. Row and
    // column 0 compare with an empty word, which costs one edit per character.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            // The three ways to get here: drop a character of a, insert one of b, or pair the two,
            // which costs 1 only when they differ.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // Two neighbours swapped count as one edit instead of two changes: "tarce" against
            // "trace" gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return std::min(d[a.size()][b.size()], p_nMost + 1);
}

// The header a word names or nearly names ("Trace", "tarce", "timout");
// empty when it is none of them.
std::string headerMeant(const std::string& p_strWord)
{
    // Short words are near too many others to be taken for a slip.
    size_t nMost = p_strWord.size() < 5 ? 1 : 2;
    // The limit is part of the match: "ship" is one change from "skip" and is taken for it, "step"
    // is two away and, at four letters, is not. With five letters or more two edits pass, so
    // "timout" still means timeout.
    for (const char* pszHeader : kHeaders)
        if (editsBetween(lower(p_strWord), pszHeader, nMost) <= nMost)
            return pszHeader;
    return std::string();
}

// A comment line of a header's shape: "#", blanks, one word, blanks, ":".
struct HeaderLine {
    bool bShape = false;
    std::string strWord;
    bool bCanonical = false;  // "# word: " as a header is written
    std::string strValue;
};

// Splits a line without judging its word. bShape stays false for a line of another form, such as
// "# see also: x", where a second word stands before the colon, or "## trace: x", where no word
// follows the first "#".
HeaderLine headerLine(const std::string& p_strLine)
{
    HeaderLine stLine;
    size_t i = p_strLine.find_first_not_of(" \t");
    if (i == std::string::npos || p_strLine[i] != '#')
        return stLine;
    size_t nHash = i++;
    size_t nWord = p_strLine.find_first_not_of(" \t", i);
    if (nWord == std::string::npos)
        return stLine;
    size_t nEnd = nWord;
    while (nEnd < p_strLine.size() && (isalnum(static_cast<unsigned char>(p_strLine[nEnd])) ||
                                       p_strLine[nEnd] == '-' || p_strLine[nEnd] == '_'))
        ++nEnd;
    size_t nColon = p_strLine.find_first_not_of(" \t", nEnd);
    if (nEnd == nWord || nColon == std::string::npos || p_strLine[nColon] != ':')
        return stLine;
    stLine.bShape = true;
    stLine.strWord = p_strLine.substr(nWord, nEnd - nWord);
    // Canonical means "#" in the first column, at least one blank after it, the colon right behind
    // the word, and a blank or the end of the line after the colon. "#trace: x" and "# trace:x"
    // keep their shape but fail here, so readHeaders can tell the user how to write them.
    stLine.bCanonical =
        nHash == 0 && nWord > nHash + 1 && nColon == nEnd &&
        (nColon + 1 == p_strLine.size() || p_strLine[nColon + 1] == ' ' || p_strLine[nColon + 1] == '\t');
    std::string strValue = p_strLine.substr(nColon + 1);
    size_t nFirst = strValue.find_first_not_of(" \t");
    size_t nLast = strValue.find_last_not_of(" \t");
    stLine.strValue =
        nFirst == std::string::npos ? std::string() : strValue.substr(nFirst, nLast - nFirst + 1);
    return stLine;
}

bool parseSeconds(const std::string& p_strText, double& p_dSeconds)
{
    // strtod would skip leading blanks and take signs, "inf" and "nan"; asking for a digit first
    // keeps them out.
    if (p_strText.empty() || !isdigit(static_cast<unsigned char>(p_strText[0])))
        return false;
    char* pEnd = nullptr;
    errno = 0;
    p_dSeconds = strtod(p_strText.c_str(), &pEnd);
    // The whole text must be used up, so "30s" fails at its "s", while "1e3" passes as 1000.
    // p_dSeconds has been written even when this returns false; the caller then marks the script
    // as broken.
    return errno == 0 && *pEnd == '\0' && p_dSeconds >= 1 && p_dSeconds <= 1e6;
}

std::string shippedNames(const std::string& p_strFolder)
{
    std::vector<std::string> vecNames;
    // With the error code given, a folder that is missing or has an empty name yields no entries
    // instead of an exception, and the result is "none".
    std::error_code objError;
    for (const fs::directory_entry& objEntry : fs::directory_iterator(p_strFolder, objError))
        if (objEntry.path().extension() == ".profile")
            vecNames.push_back(objEntry.path().filename().string());
    std::sort(vecNames.begin(), vecNames.end());
    std::string strNames;
    // Three names come out as "a, b and c", two as "a and b".
    for (size_t i = 0; i < vecNames.size(); ++i)
        strNames += (i == 0 ? "" : i + 1 == vecNames.size() ? " and " : ", ") + vecNames[i];
    return strNames.empty() ? "none" : strNames;
}

// What a header's value names, or why it names nothing; p_objFolder is the
// script's folder.
std::string traceOf(const std::string& p_strValue, const fs::path& p_objFolder, std::string& p_strTrace)
{
    fs::path objName(p_strValue);
    if (objName.is_absolute())
        return "the trace " + p_strValue + " is an absolute path: name it below the script's folder";
    // Parts are compared one by one, so "a/../b" is refused as well, though it would end up inside
    // the folder, while a file named "..x" is not.
    for (const fs::path& objPart : objName)
        if (objPart == "..")
            return "the trace " + p_strValue + " leaves the script's folder: name it below that folder";
    // back() needs a value that is not empty; readHeaders turns empty values away before calling.
    // Whether the trace exists is not asked here.
    if (p_strValue.back() == '/')
        return "the trace " + p_strValue + " names a folder, not a file";
    p_strTrace = (p_objFolder / objName).lexically_normal().string();
    return std::string();
}

std::string profileOf(const std::string& p_strValue, const fs::path& p_objFolder,
                      const std::string& p_strShipped, std::string& p_strProfile)
{
    // A file beside the script wins over a shipped profile of the same name. An absolute value
    // replaces the folder when joined with "/", so it is taken as it stands.
    fs::path objBeside = (p_objFolder / p_strValue).lexically_normal();
    if (fs::is_regular_file(objBeside)) {
        p_strProfile = objBeside.string();
        return std::string();
    }
    // Only a bare name is looked up among the shipped profiles, first as written, then with the
    // ending: "night" tries "night" and then "night.profile". The path found is absolute only if
    // p_strShipped is.
    if (p_strValue.find('/') == std::string::npos && !p_strShipped.empty()) {
        for (const std::string& strName : {p_strValue, p_strValue + ".profile"}) {
            fs::path objShipped = fs::path(p_strShipped) / strName;
            if (fs::is_regular_file(objShipped)) {
                p_strProfile = objShipped.lexically_normal().string();
                return std::string();
            }
        }
    }
    return "the profile " + p_strValue + " is no file beside the script" +
           (p_strValue.find('/') == std::string::npos
                ? " and no shipped profile (" + shippedNames(p_strShipped) + ")"
                : std::string());
}

TestScript scriptAt(const fs::path& p_objPath, const std::string& p_strSuite, const fs::path& p_objSuite,
                    const std::string& p_strShipped)
{
    std::string strText;
    if (!vt::readFile(p_objPath.string(), strText))
        throw std::runtime_error("cannot read the script " + p_objPath.string());
    TestScript stScript;
    stScript.strName = p_objPath.lexically_normal().string();
    stScript.strPath = fs::absolute(p_objPath).lexically_normal().string();
    stScript.strSuite = p_strSuite;
    stScript.strInSuite = p_objPath.lexically_relative(p_objSuite).lexically_normal().string();
    // Comes after the names are set: readHeaders resolves values against the folder of strPath and
    // starts its messages with strName.
    readHeaders(strText, stScript, p_strShipped);
    return stScript;
}

}  // namespace

void readHeaders(const std::string& p_strText, TestScript& p_stScript,
                 const std::string& p_strShippedProfiles)
{
    fs::path objFolder = fs::path(p_stScript.strPath).parent_path();
    // Left in place, the mark would make the first line look like a command, and the headers below
    // it would be reported as coming too late.
    std::istringstream objIn(p_strText.compare(0, kBom.size(), kBom) == 0 ? p_strText.substr(kBom.size())
                                                                          : p_strText);
    std::string strLine;
    bool bCommands = false;
    std::vector<std::pair<std::string, int>> vecSeen;
    // Keeps only the first problem; later ones are dropped, though reading goes on.
    auto problem = [&](int p_nLine, const std::string& p_strWhy) {
        if (p_stScript.strProblem.empty())
            p_stScript.strProblem = p_stScript.strName + ":" + std::to_string(p_nLine) + ": " + p_strWhy;
    };
    for (int nLine = 1; std::getline(objIn, strLine); ++nLine) {
        // Files with CRLF line ends keep a "\r" after getline. It would turn an empty line into a
        // command and stick to the end of a header's value.
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        size_t nFirst = strLine.find_first_not_of(" \t");
        if (nFirst == std::string::npos)
            continue;
        if (strLine[nFirst] != '#') {
            bCommands = true;
            continue;
        }
        HeaderLine stLine = headerLine(strLine);
        // Before the first command a near miss counts as a header, so that it gets reported. After
        // it, only the exact name in either case does: "# Trace: x" is then a problem, "# tarce:
        // x" an ordinary comment.
        std::string strHeader = stLine.bShape ? headerMeant(stLine.strWord) : std::string();
        // After the commands a comment may say anything but what only a
        // header says.
        if (strHeader.empty() || (bCommands && lower(stLine.strWord) != strHeader))
            continue;
        std::string strWritten = "# " + strHeader + ": ";
        if (bCommands) {
            problem(nLine, "'" + strWritten + "' stands after the first command: the headers come first");
            continue;
        }
        if (stLine.strWord != strHeader) {
            problem(nLine, "unknown header '# " + stLine.strWord + ":' (did you mean '" + strWritten +
                               "'? the headers are " + kHeaderList + ")");
            continue;
        }
        if (!stLine.bCanonical) {
            problem(nLine, "write the header as '" + strWritten + "...'");
            continue;
        }
        auto itSeen = std::find_if(vecSeen.begin(), vecSeen.end(), [&](const std::pair<std::string, int>& p) {
            return p.first == strHeader;
        });
        if (itSeen != vecSeen.end()) {
            problem(nLine, "a second '" + strWritten + "' line (the first is line " +
                               std::to_string(itSeen->second) + ")");
            continue;
        }
        // Noted before the value is looked at, so a non-empty strXfail implies an entry here. The
        // lookup after the loop relies on that when it uses the iterator unchecked.
        vecSeen.emplace_back(strHeader, nLine);
        const std::string& strValue = stLine.strValue;
        if (strValue.empty()) {
            problem(nLine, "'" + strWritten + "' names nothing");
            continue;
        }
        std::string strWhy;
        if (strHeader == "trace") {
            strWhy = traceOf(strValue, objFolder, p_stScript.strTrace);
        } else if (strHeader == "profile") {
            strWhy = profileOf(strValue, objFolder, p_strShippedProfiles, p_stScript.strProfile);
        } else if (strHeader == "factory") {
            fs::path objFactory = (objFolder / strValue).lexically_normal();
            if (fs::is_directory(objFactory))
                p_stScript.strFactory = objFactory.string();
            else
                strWhy = "the factory folder " + strValue + " is no folder beside the script";
        } else if (strHeader == "timeout") {
            if (!parseSeconds(strValue, p_stScript.dTimeout))
                strWhy = "the timeout '" + strValue + "' is not a number of seconds of at least 1";
        } else if (strHeader == "skip") {
            p_stScript.strSkip = strValue;
        } else {
            p_stScript.strXfail = strValue;
        }
        if (!strWhy.empty())
            problem(nLine, strWhy);
    }
    if (p_stScript.strProblem.empty() && !p_stScript.strSkip.empty() && !p_stScript.strXfail.empty())
        problem(std::find_if(vecSeen.begin(), vecSeen.end(), [](const auto& p) { return p.first == "xfail"; })
                    ->second,
                "a script is skipped or expected to fail, not both");
}

std::vector<TestScript> findScripts(const std::vector<std::string>& p_vecPaths,
                                    const std::string& p_strShippedProfiles)
{
    std::vector<TestScript> vecScripts;
    for (const std::string& strPath : p_vecPaths) {
        fs::path objPath(strPath);
        if (fs::is_directory(objPath)) {
            std::string strSuite = objPath.lexically_normal().string();
            // Normalising keeps a trailing slash; without it "tests/" and "tests" name the same
            // suite. The root "/" keeps its only character.
            if (strSuite.size() > 1 && strSuite.back() == '/')
                strSuite.pop_back();
            std::vector<fs::path> vecFound;
            for (const fs::directory_entry& objEntry : fs::recursive_directory_iterator(objPath))
                if (isScript(objEntry.path()))
                    vecFound.push_back(objEntry.path());
            // Directory iteration has no fixed order; sorting makes runs repeatable. A script
            // reached by two of the given paths is listed twice.
            std::sort(vecFound.begin(), vecFound.end());
            for (const fs::path& objFound : vecFound)
                vecScripts.push_back(scriptAt(objFound, strSuite, objPath, p_strShippedProfiles));
        } else if (fs::is_regular_file(objPath)) {
            // A file named directly needs no ".vt" ending. Its suite is its own folder, and "."
            // stands in when the path has no folder part.
            fs::path objFolder = objPath.parent_path().empty() ? fs::path(".") : objPath.parent_path();
            vecScripts.push_back(
                scriptAt(objPath, objFolder.lexically_normal().string(), objFolder, p_strShippedProfiles));
        } else {
            throw std::runtime_error(strPath + " is neither a folder nor a script");
        }
    }
    return vecScripts;
}

}  // namespace vtsim_test
