// A settings page request's body: read as JSON it is refused with one short
// line, or it is a value that nests no deeper than the bound and names no
// field twice; and the quote of any input is short and free of control
// bytes.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "TextParse.h"
#include "JsonBody.h"

namespace {

using json = nlohmann::ordered_json;

size_t depthOf(const json& p_objValue)
{
    if (!p_objValue.is_structured() || p_objValue.empty())
        return p_objValue.is_structured() ? 1 : 0;
    size_t nDeepest = 0;
    for (const json& objChild : p_objValue)
        nDeepest = std::max(nDeepest, depthOf(objChild));
    return nDeepest + 1;
}

void checkQuote(const std::string& p_strText)
{
    std::string strQuote = vtsim::shown(p_strText);
    // Each character shown takes at most four bytes ("\x1b"), and "..." ends a cut.
    if (strQuote.size() > vtsim::kShownInput * 4 + 3)
        vtfuzz::fail("a quote longer than its limit");
    for (char c : strQuote)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            vtfuzz::fail("a control byte in a quote");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p_pData, size_t p_nSize)
{
    std::string strBody(reinterpret_cast<const char*>(p_pData), p_nSize);
    checkQuote(strBody);
    json objBody;
    try {
        objBody = vtsim::readJsonBody(strBody);
        if (strBody.find('\0') != std::string::npos)
            vtfuzz::fail("a body with a NUL byte was taken: what follows it was never read");
    } catch (const vtsim::BodyRefused& e) {
        if (std::string(e.what()).size() > 200)
            vtfuzz::fail("a refusal longer than one short line");
        return 0;
    }
    if (depthOf(objBody) > vtsim::kBodyDepth)
        vtfuzz::fail("a body deeper than the bound was read");
    // What was read prints and reads back the same.
    std::string strText = objBody.dump(-1, ' ', false, json::error_handler_t::replace);
    try {
        if (vtsim::readJsonBody(strText).dump(-1, ' ', false, json::error_handler_t::replace) != strText)
            vtfuzz::fail("a body that does not read back as it printed");
    } catch (const vtsim::BodyRefused&) {
        vtfuzz::fail("a body refused once printed");
    }
    return 0;
}
