/*
 * Turns the text of a sensor profile into a Profile, line by line. Each line is trimmed, blank and
 * # lines are skipped, and the rest go to a directive parser that returns an empty string or the
 * fault. The first fault ends the parse and is reported with its line number. Directives add to
 * one Profile under construction, which reaches the caller only when the whole text is accepted.
 */
#include "IspProfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "ia_ioctrl.h"

namespace isp_sim {

namespace {

bool toInt(const std::string& word, int32_t& out)
{
    if (word.empty())
        return false;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would reject a good number.
    errno = 0;
    char* end = nullptr;
    long v = strtol(word.c_str(), &end, 10);
    // The end check refuses trailing characters, as in "12x" or "0x10"; the range check matters
    // where long has 64 bits.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The numbers of the rest of a line; false, with what is wrong with the
// first word that is none, when there is one.
bool readInts(std::istringstream& in, std::vector<int32_t>& out, std::string& why)
{
    std::string word;
    while (in >> word) {
        int32_t v;
        // "99999999999" is reported as not fitting 32 bits, while "12x" and a lone "-" are not
        // decimal numbers.
        if (!toInt(word, v)) {
            // A decimal number too large is no other kind of number.
            bool decimal = word.find_first_not_of("0123456789", word[0] == '-' || word[0] == '+' ? 1 : 0) ==
                               std::string::npos &&
                           word.size() > (word[0] == '-' || word[0] == '+' ? 1u : 0u);
            why = decimal ? "number " + word + " does not fit 32 bits" : "not a decimal number";
            return false;
        }
        out.push_back(v);
    }
    return true;
}

std::string trimmed(const std::string& s)
{
    // Stripping "\r" lets files with CRLF line ends parse too.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The pointer goes into p.dynamic, so adding another range may invalidate it.
DynamicRange* findRange(Profile& p, int32_t cmd)
{
    for (auto& r : p.dynamic)
        if (r.cmd == cmd)
            return &r;
    return nullptr;
}

// One directive; returns an empty string or what is wrong with it.
std::string parseLine(const std::string& line, int number, Profile& p)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::vector<int32_t> n;

    // Handled before readInts because its argument is free text, inner spaces included.
    if (word == "version") {
        std::string rest;
        std::getline(in, rest);
        rest = trimmed(rest);
        if (rest.size() >= IA_VERSION_TEXT_SIZE)
            return "version text longer than 49 characters";
        p.version = rest;
        return "";
    }
    std::string why;
    if (!readInts(in, n, why))
        return why;
    if (word == "value") {
        if (n.size() != 2)
            return "value needs <cmd> <value>";
        p.initial[n[0]] = n[1];
        return "";
    }
    if (word == "dynamic") {
        if (n.size() < 2)
            return "dynamic needs <cmd> <default> <item>...";
        if (findRange(p, n[0]))
            return "dynamic command listed twice";
        if (p.dynamic.size() >= IA_DYNAMIC_CMDS_MAX)
            return "more than 16 dynamic commands";
        // The size check above keeps this unsigned subtraction from wrapping.
        if (n.size() - 2 > IA_DYNAMIC_ITEMS_MAX)
            return "more than 64 items";
        DynamicRange r;
        r.cmd = n[0];
        r.dft = n[1];
        r.items.assign(n.begin() + 2, n.end());
        r.line = number;
        p.dynamic.push_back(r);
        // emplace keeps an existing entry, while a value line overwrites, so value wins in either
        // order: "value 5 7" and "dynamic 5 3 1 2 3" start command 5 at 7, with dft still 3.
        p.initial.emplace(r.cmd, r.dft);
        return "";
    }
    if (word == "status") {
        if (n.size() != 2)
            return "status needs <cmd> <status>";
        p.status[n[0]] = n[1];
        return "";
    }
    if (word == "report_version_unterminated") {
        if (!n.empty())
            return "report_version_unterminated takes no argument";
        p.versionUnterminated = true;
        return "";
    }
    if (word == "report_cmd_cnt") {
        if (n.size() != 1)
            return "report_cmd_cnt needs <count>";
        p.hasReportedCmdCount = true;
        p.reportedCmdCount = n[0];
        return "";
    }
    if (word == "report_items_cnt") {
        if (n.size() != 2)
            return "report_items_cnt needs <cmd> <count>";
        // The dynamic line must come earlier in the text, as only ranges already parsed are found.
        DynamicRange* r = findRange(p, n[0]);
        if (!r)
            return "report_items_cnt of a command without a dynamic line";
        r->hasReportedCount = true;
        r->reportedCount = n[1];
        return "";
    }
    return "unknown directive '" + word + "'";
}

}  // namespace

bool parseProfile(const std::string& text, Profile& profile, std::string& error, int* errorLine)
{
    Profile p;
    std::istringstream in(text);
    std::string line;
    // Skipped lines are counted too, so the number matches the text as written.
    for (int number = 1; std::getline(in, line); ++number) {
        std::string body = trimmed(line);
        if (body.empty() || body[0] == '#')
            continue;
        std::string fault = parseLine(body, number, p);
        if (!fault.empty()) {
            error = "line " + std::to_string(number) + ": " + fault;
            if (errorLine != nullptr)
                *errorLine = number;
            return false;
        }
    }
    profile = p;
    return true;
}

}  // namespace isp_sim
