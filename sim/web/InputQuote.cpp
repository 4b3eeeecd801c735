#include "InputQuote.h"

#include <cstdio>

namespace vtsim {

namespace {

// The bytes of the UTF-8 character at p_nAt: 1 for a byte that starts
// none, or whose sequence is cut short or broken by another byte.
size_t characterBytes(const std::string& p_strText, size_t p_nAt)
{
    unsigned char c = static_cast<unsigned char>(p_strText[p_nAt]);
    size_t nBytes = c >= 0xf0 && c < 0xf8 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc0 && c < 0xe0 ? 2 : 1;
    for (size_t i = 1; i < nBytes; ++i)
        if (p_nAt + i >= p_strText.size() || (static_cast<unsigned char>(p_strText[p_nAt + i]) & 0xc0) != 0x80)
            return 1;
    return nBytes;
}

}  // namespace

std::string quoteInput(const std::string& p_strText)
{
    std::string strQuoted;
    size_t nShown = 0;
    for (size_t i = 0; i < p_strText.size(); ++nShown) {
        if (nShown == kQuoteLimit)
            return strQuoted + "...";
        unsigned char c = static_cast<unsigned char>(p_strText[i]);
        if (c == 0) {
            strQuoted += "\\0";
        } else if (c < 0x20 || c == 0x7f) {
            char szEscape[8];
            snprintf(szEscape, sizeof(szEscape), "\\x%02x", c);
            strQuoted += szEscape;
        } else {
            size_t nBytes = characterBytes(p_strText, i);
            strQuoted.append(p_strText, i, nBytes);
            i += nBytes;
            continue;
        }
        ++i;
    }
    return strQuoted;
}

}  // namespace vtsim
