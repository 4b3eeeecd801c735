/*
 * Reads one HTTP request head from a buffer and decides whether more bytes are needed, the head is
 * complete, or it must be refused with a status and a reason. readHead walks the buffer line by
 * line: requestLineProblem and readTarget deal with the first line, readHeader with each later
 * one, and judgeHeaders weighs the collected headers once the blank line has come. The three line
 * readers return an empty string for success and otherwise the reason, which refused packs into a
 * HeadRead. Nothing is remembered between calls, so after Incomplete the caller passes the same
 * bytes again with more behind them. The HttpHead is filled on the way and is whole only after
 * Complete.
 */
#include "HttpHead.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "TextParse.h"

namespace vtsim {

namespace {

// A lone CR would end the line for one reader and not for another.
const char* const kLoneCr = "a line of the head holds a CR that is not before its LF";

// The characters of a method or a header's name (RFC 9110 tchar).
bool isTokenChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a digit that isHex has accepted. Setting bit 0x20 folds upper case into lower, so 'F'
// becomes 'f' and gives 15.
int hexValue(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Changes ASCII letters only, whatever the locale; bytes from 0x80 up stay as they are.
std::string lower(std::string p_strText)
{
    for (char& c : p_strText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return p_strText;
}

std::string trimmed(const std::string& p_strText)
{
    // For " ab " the first character kept is at 1 and the last at 2, so the length is 2 + 1 - 1 =
    // 2. The early return for text of blanks alone keeps npos out of that sum.
    size_t nStart = p_strText.find_first_not_of(" \t");
    if (nStart == std::string::npos)
        return "";
    return p_strText.substr(nStart, p_strText.find_last_not_of(" \t") + 1 - nStart);
}

// nBytes stays 0: a refused head does not say where it ends, so nothing behind it can be taken as
// a next request.
HeadRead refused(int p_nStatus, const std::string& p_strWhy)
{
    HeadRead stRead;
    stRead.eResult = HeadRead::Refused;
    stRead.nStatus = p_nStatus;
    stRead.strWhy = p_strWhy;
    return stRead;
}

// Why the request line, or as much of it as came, can never be read; empty
// when it can. p_bWhole: the line has ended.
std::string requestLineProblem(const std::string& p_strLine, bool p_bWhole)
{
    // The line is cut by position: in "GET /a HTTP/1.1" nMethodEnd is 3, nTargetEnd becomes 6 and
    // the version starts at 7.
    size_t nMethodEnd = 0;
    while (nMethodEnd < p_strLine.size() && isTokenChar(static_cast<unsigned char>(p_strLine[nMethodEnd])))
        ++nMethodEnd;
    // The line ran out inside the method. "GE" may still become "GET" while bytes are coming, but
    // is an error once the line has ended.
    if (nMethodEnd == p_strLine.size())
        return p_bWhole ? "the request line " + quoted(p_strLine) + " is not METHOD /path HTTP/1.1" : "";
    if (nMethodEnd == 0 || p_strLine[nMethodEnd] != ' ')
        return "the request line does not begin with a method: " + quoted(p_strLine);
    size_t nTargetEnd = nMethodEnd + 1;
    while (nTargetEnd < p_strLine.size() && p_strLine[nTargetEnd] != ' ') {
        unsigned char c = static_cast<unsigned char>(p_strLine[nTargetEnd]);
        // The blank that ends the target has already stopped the loop, so this catches control
        // bytes, DEL and everything outside ASCII.
        if (c <= 0x20 || c >= 0x7f)
            return "the request target holds a byte that must be %-escaped: " +
                   quoted(p_strLine.substr(nMethodEnd + 1));
        ++nTargetEnd;
    }
    // An empty target is let through here: after "GET " the slash may still be on its way.
    if (nTargetEnd > nMethodEnd + 1 && p_strLine[nMethodEnd + 1] != '/')
        return "the request target must be a path beginning with /, not " +
               quoted(p_strLine.substr(nMethodEnd + 1, nTargetEnd - nMethodEnd - 1));
    if (nTargetEnd == p_strLine.size())
        return p_bWhole ? "the request line " + quoted(p_strLine) + " is not METHOD /path HTTP/1.1" : "";
    // The target ended where it began, which means two blanks in a row after the method.
    if (nTargetEnd == nMethodEnd + 1)
        return "the request line has no target: " + quoted(p_strLine);
    std::string strVersion = p_strLine.substr(nTargetEnd + 1);
    const std::string strHttp = "HTTP/";
    // Only as many characters as have come are compared, so a partial "HT" passes while "HX" fails
    // at once. A line that has ended must hold all of "HTTP/"; the digits after it are left to
    // readHead.
    if (strHttp.compare(0, std::min(strHttp.size(), strVersion.size()), strVersion, 0,
                        std::min(strHttp.size(), strVersion.size())) != 0 ||
        (p_bWhole && strVersion.size() < strHttp.size()))
        return "the request line does not end in an HTTP version: " + quoted(p_strLine);
    return "";
}

// A %-escaped text decoded ('+' a blank in a query); false for a % without
// two hexadecimal digits after it.
bool decode(const std::string& p_strText, bool p_bQuery, std::string& p_strOut)
{
    p_strOut.clear();
    for (size_t i = 0; i < p_strText.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p_strText[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2, so i + 2 reaches the end and
            // it is refused, while "%41" passes and gives 4 * 16 + 1 = 65, an 'A'.
            if (i + 2 >= p_strText.size() || !isHex(static_cast<unsigned char>(p_strText[i + 1])) ||
                !isHex(static_cast<unsigned char>(p_strText[i + 2])))
                return false;
            p_strOut += static_cast<char>(hexValue(static_cast<unsigned char>(p_strText[i + 1])) * 16 +
                                          hexValue(static_cast<unsigned char>(p_strText[i + 2])));
            // Steps over the two digits; the loop's own increment passes the last of the three
            // characters. What was decoded is not looked at again, so "%2541" gives "%41".
            i += 2;
        } else {
            p_strOut += p_bQuery && c == '+' ? ' ' : static_cast<char>(c);
        }
    }
    return true;
}

// The target split into its path and query parameters.
std::string readTarget(const std::string& p_strTarget, const HeadLimits& p_stLimits, HttpHead& p_stHead,
                       int& p_nStatus)
{
    // The status for each refusal below except too many parameters, which sets its own.
    p_nStatus = 400;
    if (p_strTarget.find('#') != std::string::npos)
        return "the request target holds a fragment (#): " + quoted(p_strTarget);
    size_t nQuery = p_strTarget.find('?');
    // Without a '?' nQuery is npos and substr takes the whole target. The split comes before the
    // decoding, so an escaped %3F stays part of the path.
    if (!decode(p_strTarget.substr(0, nQuery), false, p_stHead.strPath))
        return "the path holds a % that is not followed by two hexadecimal digits: " + quoted(p_strTarget);
    if (nQuery == std::string::npos)
        return "";
    std::string strQuery = p_strTarget.substr(nQuery + 1);
    size_t nAt = 0;
    // nAt passes the size only after the last part, which ends the loop; an empty query makes one
    // round with an empty part. Parts are cut at '&' before they are decoded, so "a%26b=1" is one
    // parameter named "a&b".
    while (nAt <= strQuery.size()) {
        size_t nEnd = strQuery.find('&', nAt);
        if (nEnd == std::string::npos)
            nEnd = strQuery.size();
        std::string strPart = strQuery.substr(nAt, nEnd - nAt);
        nAt = nEnd + 1;
        // Empty parts, as in "a=1&&b=2", are neither stored nor counted against the limit.
        if (strPart.empty())
            continue;
        // Checked before the part is added: with a limit of 64 the 64th parameter is taken and the
        // 65th refused.
        if (p_stHead.vecQuery.size() == p_stLimits.nQueryCount) {
            p_nStatus = 414;
            return "the query has more than " + std::to_string(p_stLimits.nQueryCount) + " parameters";
        }
        // Only the first '=' separates: "a=b=c" has the value "b=c". A part without one is a name
        // with an empty value.
        size_t nEqual = strPart.find('=');
        std::string strName, strValue;
        if (!decode(strPart.substr(0, nEqual), true, strName) ||
            !decode(nEqual == std::string::npos ? "" : strPart.substr(nEqual + 1), true, strValue))
            return "the query holds a % that is not followed by two hexadecimal digits: " + quoted(strPart);
        p_stHead.vecQuery.emplace_back(strName, strValue);
    }
    return "";
}

// A header line: its name and value, or why it cannot be read.
std::string readHeader(const std::string& p_strLine, HttpHead& p_stHead)
{
    // The caller has already taken the empty line as the end of the head, so the line has a first
    // character here.
    if (p_strLine[0] == ' ' || p_strLine[0] == '\t')
        return "a header is folded onto the next line: " + quoted(p_strLine);
    size_t nColon = 0;
    while (nColon < p_strLine.size() && isTokenChar(static_cast<unsigned char>(p_strLine[nColon])))
        ++nColon;
    // A blank is no name character, so "Host : x" stops before the colon and is refused.
    if (nColon == 0 || nColon == p_strLine.size() || p_strLine[nColon] != ':')
        return "the header line " + quoted(p_strLine) + " is not Name: value";
    std::string strName = p_strLine.substr(0, nColon);
    // A tab is allowed within a value, and so are bytes from 0x80 up, which are kept as sent.
    for (size_t i = nColon + 1; i < p_strLine.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p_strLine[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return "header " + quoted(strName) + " holds a control byte";
    }
    p_stHead.vecHeaders.emplace_back(strName, trimmed(p_strLine.substr(nColon + 1)));
    return "";
}

// What the headers say of the body and the connection, once all have come.
HeadRead judgeHeaders(const HeadLimits& p_stLimits, HttpHead& p_stHead)
{
    std::string strLength;
    bool bLength = false, bHost = false;
    // HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 closes it unless asked to
    // keep it. The Connection header below can change either default.
    p_stHead.bKeepAlive = p_stHead.nMinor == 1;
    for (const auto& header : p_stHead.vecHeaders) {
        const std::string& strName = header.first;
        const std::string& strValue = header.second;
        if (strcasecmp(strName.c_str(), "Host") == 0) {
            if (bHost)
                return refused(400, "the request names its Host twice");
            bHost = true;
        } else if (strcasecmp(strName.c_str(), "Transfer-Encoding") == 0) {
            // A body of unknown length could only be read to its end, however
            // long: it is refused before any of it is read.
            return refused(411, "a body must come with its Content-Length, at most " +
                                    std::to_string(p_stLimits.nBodyBytes) +
                                    " bytes; chunked bodies are refused");
        } else if (strcasecmp(strName.c_str(), "Content-Length") == 0) {
            // Digits alone are accepted, so a sign, a blank inside or a list such as "5, 5" is
            // refused before any conversion.
            if (strValue.empty() || strValue.find_first_not_of("0123456789") != std::string::npos)
                return refused(400,
                               "Content-Length must be a decimal number of bytes, not " + quoted(strValue));
            // Two lengths that differ would let a client smuggle a request.
            if (bLength && strValue != strLength)
                return refused(400, "the request gives two different Content-Lengths");
            bLength = true;
            strLength = strValue;
        } else if (strcasecmp(strName.c_str(), "Connection") == 0) {
            // The value is a comma-separated list, compared in lower case. In HTTP/1.1
            // "keep-alive" changes nothing, so a "close" anywhere in the list stands.
            std::string strTokens = lower(strValue);
            size_t nAt = 0;
            while (nAt <= strTokens.size()) {
                size_t nEnd = strTokens.find(',', nAt);
                if (nEnd == std::string::npos)
                    nEnd = strTokens.size();
                std::string strToken = trimmed(strTokens.substr(nAt, nEnd - nAt));
                if (strToken == "close")
                    p_stHead.bKeepAlive = false;
                else if (strToken == "keep-alive" && p_stHead.nMinor == 0)
                    p_stHead.bKeepAlive = true;
                nAt = nEnd + 1;
            }
        } else if (strcasecmp(strName.c_str(), "Expect") == 0) {
            if (lower(strValue) != "100-continue")
                return refused(417,
                               "Expect: " + shown(strValue) + " is not understood; only 100-continue is");
            p_stHead.bContinue = true;
        }
    }
    if (bLength) {
        // Leading zeros are skipped before the digits are counted: "0004096" has nDigits 3 and
        // four digits left. At most nine digits reach stoul, and 999999999 fits even a 32-bit
        // unsigned long, so it cannot throw for range. Zeros alone give npos and a length of 0.
        size_t nDigits = strLength.find_first_not_of('0');
        if (nDigits != std::string::npos &&
            (strLength.size() - nDigits > 9 || std::stoul(strLength.substr(nDigits)) > p_stLimits.nBodyBytes))
            return refused(413,
                           "the body is larger than " + std::to_string(p_stLimits.nBodyBytes) + " bytes");
        p_stHead.nBodyBytes = nDigits == std::string::npos ? 0 : std::stoul(strLength.substr(nDigits));
    }
    // With no body to wait for, the service must not send an interim "100 Continue" before the
    // answer.
    if (p_stHead.nBodyBytes == 0)
        p_stHead.bContinue = false;
    HeadRead stRead;
    stRead.eResult = HeadRead::Complete;
    return stRead;
}

}  // namespace

// The pointer leads into vecHeaders and holds only while that vector is unchanged. Null means the
// header is absent, which a caller can tell from one sent with an empty value.
const std::string* HttpHead::find(const std::string& p_strName) const
{
    for (const auto& header : vecHeaders)
        if (strcasecmp(header.first.c_str(), p_strName.c_str()) == 0)
            return &header.second;
    return nullptr;
}

HeadRead readHead(const char* p_pData, size_t p_nSize, const HeadLimits& p_stLimits, HttpHead& p_stHead)
{
    // Each call starts from an empty head; otherwise a second reading of the same bytes would add
    // every header and parameter again.
    p_stHead = HttpHead();
    size_t nAt = 0;
    // Blank lines before a request are passed over (a client may end its
    // last body with one).
    while (nAt < p_nSize && (p_pData[nAt] == '\r' || p_pData[nAt] == '\n') && nAt < p_stLimits.nHeadBytes)
        ++nAt;
    bool bFirst = true;
    for (;;) {
        // Lines are divided at LF, so a bare LF ends one as well as CR LF does.
        const char* pEnd = static_cast<const char*>(memchr(p_pData + nAt, '\n', p_nSize - nAt));
        size_t nLineEnd = pEnd != nullptr ? static_cast<size_t>(pEnd - p_pData) : p_nSize;
        // With a limit of 16384 a line end at index 16383 still fits. If 16384 bytes have come
        // without one, it could only fall beyond the limit, so waiting for more is pointless.
        // Blank lines passed over at the start count too.
        if (nLineEnd + 1 > p_stLimits.nHeadBytes || (pEnd == nullptr && p_nSize >= p_stLimits.nHeadBytes)) {
            // What is wrong in the start of a line is wrong however it goes
            // on: the same refusal as when the start came alone.
            std::string strStart(p_pData + nAt, std::min(nLineEnd, p_stLimits.nHeadBytes) - nAt);
            if (!strStart.empty() && strStart.back() == '\r')
                strStart.pop_back();
            if (strStart.find('\r') != std::string::npos)
                return refused(400, kLoneCr);
            std::string strProblem = bFirst ? requestLineProblem(strStart, false) : "";
            if (!strProblem.empty())
                return refused(400, strProblem);
            if (bFirst)
                return refused(414, "the request line is longer than " +
                                        std::to_string(p_stLimits.nHeadBytes) + " bytes");
            return refused(431, "the request line and headers are larger than " +
                                    std::to_string(p_stLimits.nHeadBytes) + " bytes");
        }
        // One CR before the LF is dropped as part of the line end; any other left in the line is
        // refused.
        std::string strLine(p_pData + nAt, nLineEnd - nAt);
        // A CR at the end of what came may be followed by its LF.
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        if (strLine.find('\r') != std::string::npos)
            return refused(400, kLoneCr);
        // An unfinished request line is judged by what has come, an unfinished header only once
        // its line ends. The default HeadRead returned here is Incomplete.
        if (pEnd == nullptr) {
            if (bFirst) {
                std::string strProblem = requestLineProblem(strLine, false);
                if (!strProblem.empty())
                    return refused(400, strProblem);
            }
            return HeadRead();
        }
        nAt = nLineEnd + 1;
        if (bFirst) {
            bFirst = false;
            std::string strProblem = requestLineProblem(strLine, true);
            if (!strProblem.empty())
                return refused(400, strProblem);
            // Both blanks are there, since requestLineProblem accepted the whole line, so neither
            // search gives npos.
            size_t nSpace = strLine.find(' ');
            size_t nSecond = strLine.find(' ', nSpace + 1);
            p_stHead.strMethod = strLine.substr(0, nSpace);
            std::string strVersion = strLine.substr(nSecond + 1);
            // Anything else of the form HTTP/digit.digit, such as "HTTP/2.0", is a version not
            // served and gets 505. "HTTP/2" or text after the version lacks that form and gets
            // 400.
            if (strVersion == "HTTP/1.1" || strVersion == "HTTP/1.0") {
                p_stHead.nMinor = strVersion.back() - '0';
            } else if (strVersion.size() == 8 && isdigit(static_cast<unsigned char>(strVersion[5])) &&
                       strVersion[6] == '.' && isdigit(static_cast<unsigned char>(strVersion[7]))) {
                return refused(505, shown(strVersion) + " is not served: HTTP/1.1 and HTTP/1.0 are");
            } else {
                return refused(400, "the request line does not end in an HTTP version: " + quoted(strLine));
            }
            int nStatus = 400;
            std::string strTarget = strLine.substr(nSpace + 1, nSecond - nSpace - 1);
            strProblem = readTarget(strTarget, p_stLimits, p_stHead, nStatus);
            if (!strProblem.empty())
                return refused(nStatus, strProblem);
            continue;
        }
        if (strLine.empty())
            break;
        // Stands after the test for the blank line, so a head with exactly the permitted number of
        // headers can still end.
        if (p_stHead.vecHeaders.size() == p_stLimits.nHeaderCount)
            return refused(431, "more than " + std::to_string(p_stLimits.nHeaderCount) + " headers");
        std::string strProblem = readHeader(strLine, p_stHead);
        if (!strProblem.empty())
            return refused(400, strProblem);
    }
    HeadRead stRead = judgeHeaders(p_stLimits, p_stHead);
    // Counted from the start of the buffer, passed-over blank lines included, so that erasing this
    // many bytes leaves the body first.
    stRead.nBytes = nAt;
    return stRead;
}

// The strings are static and need no freeing. A status the service starts to send needs an entry
// here, or its status line reads "Unknown".
const char* statusReason(int p_nStatus)
{
    static const struct {
        int nStatus;
        const char* pszReason;
    } kReasons[] = {
        {100, "Continue"},
        {200, "OK"},
        {400, "Bad Request"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {411, "Length Required"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {417, "Expectation Failed"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        {505, "HTTP Version Not Supported"},
    };
    for (const auto& stReason : kReasons)
        if (stReason.nStatus == p_nStatus)
            return stReason.pszReason;
    return "Unknown";
}

}  // namespace vtsim
