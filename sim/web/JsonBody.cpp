#include "JsonBody.h"

#include <set>
#include <vector>

#include "TextParse.h"

namespace vtsim {

namespace {

using json = nlohmann::ordered_json;

// Walks the text without building anything; stops at the first fault.
class BodyCheck : public nlohmann::json_sax<json> {
public:
    const std::string& problem() const { return m_strProblem; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override
    {
        m_vecKeys.emplace_back();
        return deeper();
    }
    bool key(string_t& p_strKey) override
    {
        // insert reports false for a name already in the innermost open object, so {"a":1,"a":2}
        // is refused while {"a":{"a":1}} passes. json::parse alone would accept both without
        // complaint.
        if (m_vecKeys.back().insert(p_strKey).second)
            return true;
        m_strProblem = "the body names field '" + shown(p_strKey) + "' twice";
        return false;
    }
    bool end_object() override
    {
        m_vecKeys.pop_back();
        --m_nDepth;
        return true;
    }
    bool start_array(std::size_t) override { return deeper(); }
    bool end_array() override
    {
        --m_nDepth;
        return true;
    }
    bool parse_error(std::size_t p_nPosition, const std::string& p_strToken,
                     const nlohmann::detail::exception& p_objError) override
    {
        // 406: a number too large for any type (1e999).
        if (p_objError.id == 406)
            m_strProblem = "the body holds a number out of range: " + shown(p_strToken);
        else
            m_strProblem = "the body is not JSON (at byte " + std::to_string(p_nPosition) + ")";
        return false;
    }

private:
    bool deeper()
    {
        // Objects and arrays count alike: with a kBodyDepth of 4, [[[[1]]]] passes and a fifth
        // bracket is refused.
        if (++m_nDepth <= kBodyDepth)
            return true;
        m_strProblem = "the body nests deeper than " + std::to_string(kBodyDepth) + " levels";
        return false;
    }

    size_t m_nDepth = 0;
    std::vector<std::set<std::string>> m_vecKeys;  // the fields of each open object
    std::string m_strProblem;
};

}  // namespace

nlohmann::ordered_json readJsonBody(const std::string& p_strBody)
{
    // The parser takes a NUL for the end of its input: what came after it
    // would be dropped unseen. A body is taken whole or not at all.
    size_t nNul = p_strBody.find('\0');
    if (nNul != std::string::npos)
        throw BodyRefused("the body holds a NUL byte (at byte " + std::to_string(nNul) + ")");
    BodyCheck objCheck;
    if (!json::sax_parse(p_strBody, &objCheck))
        throw BodyRefused(objCheck.problem());
    return json::parse(p_strBody);
}

}  // namespace vtsim
