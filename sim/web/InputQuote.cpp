#include "InputQuote.h"

#include <algorithm>
#include <cstdio>

namespace vtsim {

namespace {

// The bytes of the UTF-8 character that starts with p_c (1 for a byte
// that starts none).
size_t characterBytes(unsigned char p_c)
{
    if (p_c >= 0xf0 && p_c < 0xf8)
        return 4;
    if (p_c >= 0xe0)
        return p_c < 0xf0 ? 3 : 1;
    if (p_c >= 0xc0)
        return 2;
    return 1;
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
            size_t nBytes = std::min(characterBytes(c), p_strText.size() - i);
            strQuoted.append(p_strText, i, nBytes);
            i += nBytes;
            continue;
        }
        ++i;
    }
    return strQuoted;
}

}  // namespace vtsim
