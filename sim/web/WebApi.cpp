/*
 * Answers the settings page's HTTP requests with JSON texts. call picks the row of the route
 * table, builds an Input that checks the request's fields against that row, and runs the row's
 * handler; what a handler refuses or the device reports as failed is thrown and becomes an error
 * answer there. The whole-page readings go through reading, which keeps the last text of each
 * under m_lastMutex and gives it out while a factory reset runs. PageFeed calls the same text
 * functions without a request, so they take no Input.
 */
#include "WebApi.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <sstream>

#include <nlohmann/json.hpp>

#include "IspCalls.h"
#include "JsonBody.h"
#include "SchemeIndex.h"
#include "StylePage.h"
#include "TextParse.h"
#include "SensorKeys.h"
#include "UiLabels.h"
#include "ValueRules.h"

namespace vtsim {

// Fields in the order they are written, as people read them.
using json = nlohmann::ordered_json;

namespace {

// A bad request: its status and the one line that says what was wrong.
struct ApiError {
    // The type does not derive from std::exception, so a handler for that would not catch it; call
    // names it in a clause of its own.
    int nStatus;
    std::string strMessage;
};

// Callers go on after their test as if it had passed, for instance using a pointer just found null
// or a field found missing, so this must not return.
[[noreturn]] void badRequest(const std::string& p_strMessage) { throw ApiError{400, p_strMessage}; }

std::string text(const json& p_objValue)
{
    // A style or version text that is not UTF-8 must not end the answer.
    return p_objValue.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Splits at white space. An empty list gives no words, so a route declared with "" accepts no
// fields at all.
std::vector<std::string> words(const char* p_pszText)
{
    std::vector<std::string> vecWords;
    std::istringstream objIn(p_pszText);
    std::string strWord;
    while (objIn >> strWord)
        vecWords.push_back(strWord);
    return vecWords;
}

json controlJson(const KeyCatalog& p_objKeys, const PageControl& p_stControl)
{
    json objControl = {{"element", p_stControl.strElement},
                       {"name", p_stControl.strName},
                       {"label", uiLabel(p_stControl.strName)}};
    // A control that stands for no parameter has its style attributes passed on as they are and
    // ends here, without key, type or factory value.
    if (!p_stControl.bParameter) {
        json objAttributes = json::object();
        for (const auto& attribute : p_stControl.attributes)
            objAttributes[attribute.first] = attribute.second;
        objControl["attributes"] = objAttributes;
        return objControl;
    }
    const KeyInfo* pKey = p_objKeys.byKey(p_stControl.nKey);
    objControl["key"] = p_stControl.nKey;
    // A style may name a key the catalog does not know; the control is still listed, with an empty
    // keyName.
    objControl["keyName"] = pKey != nullptr ? pKey->strName : "";
    objControl["type"] = p_stControl.strType;
    objControl["factory"] = p_stControl.nFactory;
    if (!p_stControl.strUnit.empty())
        objControl["unit"] = p_stControl.strUnit;
    if (!p_stControl.items.empty()) {
        json objItems = json::array();
        for (const StyleItem& stItem : p_stControl.items)
            objItems.push_back(
                {{"value", stItem.nIndex}, {"name", stItem.strName}, {"label", uiLabel(stItem.strName)}});
        objControl["items"] = objItems;
    }
    // A missing "min" and "max" tells the page that the style gave no range, which zeros would
    // not.
    if (p_stControl.bRange) {
        objControl["min"] = p_stControl.nMin;
        objControl["max"] = p_stControl.nMax;
    }
    // These are the numbers of other keys, not limits: the page has to look up their values among
    // the parameters.
    if (const OffsetLimits* pOffset = offsetLimits(p_stControl.nKey))
        objControl["limitKeys"] = {
            {"min", pOffset->nMinKey}, {"max", pOffset->nMaxKey}, {"step", pOffset->nStepKey}};
    return objControl;
}

// Which file a path names and when it was last written.
struct FileStamp {
    bool bExists = false;
    // The inode tells a file replaced by another of the same name even if the times agree; the
    // time tells one rewritten in place.
    ino_t nInode = 0;
    timespec stWritten{};
    // Two stamps of a missing file are equal, so a caller that means "unchanged file" must test
    // bExists too.
    bool operator==(const FileStamp& p_stOther) const
    {
        return bExists == p_stOther.bExists && nInode == p_stOther.nInode &&
               stWritten.tv_sec == p_stOther.stWritten.tv_sec &&
               stWritten.tv_nsec == p_stOther.stWritten.tv_nsec;
    }
};

FileStamp stampOf(const std::string& p_strPath)
{
    struct stat stInfo;
    FileStamp stStamp;
    // Any failure of stat counts as no file, not only a missing one.
    if (stat(p_strPath.c_str(), &stInfo) != 0)
        return stStamp;
    return {true, stInfo.st_ino, stInfo.st_mtim};
}

}  // namespace

// A request's fields: the JSON object of a POST's body or the parameters
// of a GET's query, checked against the route's list of names.
class WebApi::Input {
public:
    // A POST is judged by its body alone and its query is not looked at; other methods, HEAD among
    // them, are judged by the query. With the list "key", the query key=5&x=1 is refused for x, so
    // a misspelt name is an error instead of being ignored.
    Input(const std::string& p_strMethod, const char* p_pszFields, const ApiQuery& p_vecQuery,
          const std::string& p_strBody)
        : m_bBody(p_strMethod == "POST")
    {
        std::vector<std::string> vecAllowed = words(p_pszFields);
        if (m_bBody)
            readBody(p_strBody);
        else
            for (const auto& parameter : p_vecQuery) {
                // The assignment below would silently keep the last of two values. For a body,
                // readJsonBody refuses doubled names.
                if (m_objFields.contains(parameter.first))
                    badRequest("parameter '" + shown(parameter.first) + "' is given twice");
                m_objFields[parameter.first] = parameter.second;
            }
        for (const auto& field : m_objFields.items()) {
            bool bKnown = false;
            for (const std::string& strName : vecAllowed)
                bKnown = bKnown || strName == field.key();
            if (!bKnown)
                badRequest("unknown " + kind() + " '" + shown(field.key()) + "'");
        }
    }

    // A field given as null counts as present, so an optional field set to null is refused by
    // integer and not taken as left out.
    bool has(const char* p_pszName) const { return m_objFields.contains(p_pszName); }

    // A text field.
    std::string textField(const char* p_pszName)
    {
        // Tested first because operator[] on this object would add a null field under a missing
        // name.
        if (!has(p_pszName))
            badRequest("missing " + kind() + " '" + p_pszName + "'");
        const json& objValue = m_objFields[p_pszName];
        if (!objValue.is_string())
            badRequest(kind() + " '" + p_pszName + "' must be a text, not " + shown(text(objValue)));
        return objValue.get<std::string>();
    }

    // A value of key p_nKey: a whole number of 32 bits, or in a body a text
    // as a person typed it, read by the shell's rule (typedValue).
    int32_t value(const char* p_pszName, const KeyCatalog& p_objKeys, u32 p_nKey)
    {
        if (m_bBody && has(p_pszName) && m_objFields[p_pszName].is_string())
            return typedValue(p_objKeys, p_nKey, m_objFields[p_pszName].get<std::string>());
        // The range equals that of int32_t, so the cast loses nothing. Whether the number suits
        // the key is not judged here, unlike a typed text, which goes through typedValue.
        return static_cast<int32_t>(integer(p_pszName, INT32_MIN, INT32_MAX, "32 bits"));
    }

    // A whole number within [p_nMin, p_nMax]; p_strRange says which in the
    // message ("0 (manual) or 1 (automatic)").
    int64_t integer(const char* p_pszName, int64_t p_nMin, int64_t p_nMax, const std::string& p_strRange)
    {
        if (!has(p_pszName))
            badRequest("missing " + kind() + " '" + p_pszName + "'");
        const json& objValue = m_objFields[p_pszName];
        std::string strWhat = kind() + " '" + p_pszName + "'";
        int64_t nValue = 0;
        bool bWhole = false, bFits = true;
        // The unsigned test must come first, since is_number_integer is true for unsigned numbers
        // as well and reading a large one as int64_t would wrap. For 18446744073709551615 bFits is
        // false and nValue is 0; without bFits that 0 would pass a range such as 0..1.
        if (objValue.is_number_unsigned()) {
            bWhole = true;
            bFits = objValue.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX);
            nValue = bFits ? static_cast<int64_t>(objValue.get<uint64_t>()) : 0;
        } else if (objValue.is_number_integer()) {
            bWhole = true;
            nValue = objValue.get<int64_t>();
        } else if (objValue.is_string() && !m_bBody) {
            // A query has only texts: a decimal number.
            const std::string& strText = objValue.get_ref<const std::string&>();
            // The character test keeps a query to decimal digits and minus signs; where a minus
            // may stand and whether the number fits is for parseInteger to say. A text in a body
            // does not get here, so {"key": "5"} is refused while ?key=5 is taken.
            bWhole = strText.find_first_not_of("-0123456789") == std::string::npos &&
                     parseInteger(strText, INT64_MIN, INT64_MAX, nValue);
        }
        // A number with a fraction or an exponent is read as floating point, so 5.0 and 1e3 are
        // refused here although their values are whole.
        if (!bWhole)
            badRequest(strWhat + " must be a whole number, not " + shown(text(objValue)));
        // A number that did not fit has no usable nValue, so the message quotes it as the client
        // wrote it.
        if (!bFits || nValue < p_nMin || nValue > p_nMax)
            badRequest(strWhat + " is " + (bFits ? std::to_string(nValue) : shown(text(objValue))) +
                       ", outside " + p_strRange);
        return nValue;
    }

private:
    std::string kind() const { return m_bBody ? "field" : "parameter"; }

    void readBody(const std::string& p_strBody)
    {
        // Operations without fields, such as flush, may be posted with no body; the JSON parser
        // would refuse empty text.
        if (p_strBody.empty()) {
            m_objFields = json::object();
            return;
        }
        try {
            m_objFields = readJsonBody(p_strBody);
        } catch (const BodyRefused& e) {
            // call has no clause for BodyRefused, so it is turned into a 400 here.
            badRequest(e.what());
        }
        // Valid JSON such as [1] has no named fields, and the lookups and the check of names need
        // an object.
        if (!m_objFields.is_object())
            badRequest("the body must be a JSON object, not " + std::string(m_objFields.type_name()));
    }

    bool m_bBody;
    // Starts as an empty object, not null, so a query without parameters reads as no fields.
    json m_objFields = json::object();
};

// One row per route: the library's operation it does is in its handler.
const WebApi::Route WebApi::kRoutes[] = {
    {"GET", "/api/style", "", &WebApi::style},
    {"GET", "/api/style/xml", "", &WebApi::styleXml},
    {"GET", "/api/parameters", "", &WebApi::parameters},
    {"GET", "/api/parameter", "key", &WebApi::parameter},
    {"POST", "/api/parameter", "key value text", &WebApi::setParameter},
    {"POST", "/api/window", "enable startHour startMinute endHour endMinute check", &WebApi::setWindow},
    {"POST", "/api/flush", "", &WebApi::flush},
    {"POST", "/api/revert", "", &WebApi::revert},
    {"POST", "/api/reset", "", &WebApi::reset},
    {"POST", "/api/scheme", "scheme", &WebApi::setScheme},
    {"POST", "/api/mode", "mode", &WebApi::setMode},
    {"GET", "/api/status", "", &WebApi::status},
    {"GET", "/api/schemes", "", &WebApi::schemes},
    {"GET", "/api/version", "", &WebApi::version},
    {"GET", "/api/isp/log", "since", &WebApi::ispLog},
};

std::string WebApi::errorBody(const std::string& p_strMessage)
{
    std::string strLine = p_strMessage;
    // dump would escape a line break, but the reader would have it back after decoding; with
    // spaces the message stays one line there too.
    for (char& c : strLine)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text(json{{"error", strLine}});
}

ApiReply WebApi::call(const std::string& p_strMethod, const std::string& p_strPath,
                      const ApiQuery& p_vecQuery, const std::string& p_strBody)
{
    const Route* pRoute = nullptr;
    bool bOtherMethod = false;
    // The loop does not stop at the first row with the path, since /api/parameter has one for GET
    // and one for POST. A DELETE there matches neither and gets 405, while a path in no row gets
    // 404.
    for (const Route& stRoute : kRoutes) {
        if (p_strPath != stRoute.pszPath)
            continue;
        // bOtherMethod may be set although a row was found; it counts only when pRoute stays null.
        if (p_strMethod == stRoute.pszMethod ||
            (p_strMethod == "HEAD" && strcmp(stRoute.pszMethod, "GET") == 0))
            pRoute = &stRoute;
        else
            bOtherMethod = true;
    }
    if (pRoute == nullptr)
        return bOtherMethod
                   ? ApiReply{405,
                              errorBody(shown(p_strMethod) + " is not an operation of " + shown(p_strPath))}
                   : ApiReply{404, errorBody("nothing is served at " + shown(p_strPath))};
    try {
        // Built inside the try so that a refused field is answered like a handler's refusal, and
        // before the handler runs, so unknown names stop the request before it changes anything.
        Input objInput(p_strMethod, pRoute->pszFields, p_vecQuery, p_strBody);
        return {200, (this->*pRoute->pfnRun)(objInput)};
    } catch (const ApiError& e) {
        return {e.nStatus, errorBody(e.strMessage)};
    } catch (const ValueRefused& e) {
        return {400, errorBody(e.what())};
    } catch (const SimError& e) {
        // 409 rather than 400: the request could be read, but the operation failed, as when reset
        // finds a scheme file not written.
        return {409, errorBody(e.what())};
    }
}

// p_strName is the slot the text is kept in, so two readings may share a name only if their
// answers have the same form. If p_fnRead throws, the slot keeps its older text.
std::string WebApi::reading(const std::string& p_strName, const std::function<std::string()>& p_fnRead)
{
    if (m_objSchemes.resetting()) {
        std::lock_guard<std::mutex> guard(m_lastMutex);
        auto it = m_mapLast.find(p_strName);
        // With nothing kept under this name yet, the device is asked even during a reset.
        if (it != m_mapLast.end()) {
            json objStored = json::parse(it->second);
            // Set on a parsed copy, so the kept text never carries the mark. In a status it
            // replaces the false that readStatus wrote; elsewhere it is added.
            objStored["resetting"] = true;
            return text(objStored);
        }
    }
    // Run without m_lastMutex, so a slow read does not hold up answers from other slots.
    std::string strText = p_fnRead();
    std::lock_guard<std::mutex> guard(m_lastMutex);
    m_mapLast[p_strName] = strText;
    return strText;
}

std::string WebApi::style(Input&)
{
    return reading("style", [this] { return styleText(); });
}

std::string WebApi::styleText()
{
    StylePage stPage;
    // A style that does not parse is a SimError and so a 409: the client sent nothing wrong.
    if (!parseStylePage(m_objTexts.uiStyle(), stPage))
        throw SimError("the adapted UI style does not parse");
    // Made an array at once, because a json left without a value would be written as null instead
    // of [] when there are no tabs.
    json objTabs = json::array();
    for (const PageTab& stTab : stPage.tabs) {
        json objControls = json::array();
        for (const PageControl& stControl : stTab.controls)
            objControls.push_back(controlJson(m_objCore.keys(), stControl));
        objTabs.push_back({{"key", stTab.strKey},
                           {"name", stTab.strName},
                           {"label", uiLabel(stTab.strName)},
                           {"controls", objControls}});
    }
    return text({{"tabs", objTabs}});
}

std::string WebApi::styleXml(Input&)
{
    return reading("style/xml", [this] { return text({{"xml", m_objTexts.uiStyle()}}); });
}

// The route asks m_objParameters for the records, while PageFeed passes false and gets them from
// m_objSchemes. Both share the slot "parameters", so either one's text may be the answer during a
// reset.
std::string WebApi::parameters(Input&) { return parametersText(true); }

std::string WebApi::parametersText(bool p_bLibraryRead)
{
    return reading("parameters", [this, p_bLibraryRead] { return readParameters(p_bLibraryRead); });
}

std::string WebApi::readParameters(bool p_bLibraryRead)
{
    int nScheme = m_objCore.scheme();
    json objRecords = json::array();
    // The cast writes values as signed numbers: 32 bits all set go out as -1, not 4294967295.
    for (const KeyVal& stRecord :
         p_bLibraryRead ? m_objParameters.all() : m_objSchemes.currentRecords(nScheme))
        objRecords.push_back({{"key", stRecord.key}, {"value", static_cast<int32_t>(stRecord.value)}});
    // The factory default scheme has no file of its own, so "file" is null for it.
    bool bHasFile = isUserScheme(nScheme, m_objCore.schemeSum());
    return text({{"scheme", nScheme},
                 {"file", bHasFile ? json(schemeFile(nScheme)) : json(nullptr)},
                 {"parameters", objRecords},
                 {"unsaved", m_objSchemes.unsavedKeys()}});
}

std::string WebApi::parameter(Input& p_objInput)
{
    // The bounds are those of u32, so the cast is exact; integer works in 64 bits, which hold the
    // upper one.
    u32 nKey = static_cast<u32>(p_objInput.integer("key", 0, UINT32_MAX, "0..4294967295"));
    if (m_objCore.keys().byKey(nKey) == nullptr)
        badRequest(unknownKeyText(std::to_string(nKey)));
    // During a reset the value comes from the kept list of parameters, not from the device. A key
    // that the list does not hold falls through to the ordinary read below.
    if (m_objSchemes.resetting()) {
        json objStored = json::parse(parametersText(false));
        for (const json& objRecord : objStored["parameters"])
            if (objRecord["key"] == nKey)
                return text(
                    {{"key", nKey}, {"value", objRecord["value"]}, {"stored", true}, {"resetting", true}});
    }
    Reading stReading = m_objParameters.get(nKey);
    return text({{"key", nKey}, {"value", stReading.nValue}, {"stored", stReading.bStored}});
}

std::string WebApi::setParameter(Input& p_objInput)
{
    u32 nKey = static_cast<u32>(p_objInput.integer("key", 0, UINT32_MAX, "0..4294967295"));
    const KeyInfo* pKey = m_objCore.keys().byKey(nKey);
    // Stricter than reading: parameter answers for any key in the catalog, but only keys the style
    // shows may be set.
    if (pKey == nullptr || !pKey->bInStyle)
        badRequest("key " + std::to_string(nKey) + " is not a parameter of the settings page");
    // A number as a control gives it, or the text a person typed.
    if (p_objInput.has("value") && p_objInput.has("text"))
        badRequest("give field 'value', a number, or field 'text', the value as typed, not both");
    // With neither field given, integer reports 'value' as missing. The answer carries the number,
    // so a client that sent a text learns how it was read.
    int32_t nValue = p_objInput.has("text")
                         ? typedValue(m_objCore.keys(), nKey, p_objInput.textField("text"))
                         : static_cast<int32_t>(p_objInput.integer("value", INT32_MIN, INT32_MAX, "32 bits"));
    m_objParameters.set(nKey, nValue, true);
    int nScheme = m_objCore.scheme();
    return text({{"key", nKey},
                 {"value", nValue},
                 {"scheme", nScheme},
                 {"stored", isUserScheme(nScheme, m_objCore.schemeSum())}});
}

// Each says done only once the file holds what it should: the library
// may have printed its failure and gone on. The device compares the file
// with what it saved (flush), or the scheme with its file (revert, reset),
// before any other front end can change a value again; what others set
// since is no failure of this one.
std::string WebApi::flush(Input&)
{
    std::string strFile = m_objSchemes.flush();
    return text({{"scheme", m_objCore.scheme()}, {"file", strFile.empty() ? json(nullptr) : json(strFile)}});
}

std::string WebApi::revert(Input&)
{
    int nScheme = m_objCore.scheme();
    bool bHasFile = isUserScheme(nScheme, m_objCore.schemeSum());
    m_objSchemes.revert();
    return text({{"scheme", nScheme}, {"file", bHasFile ? json(schemeFile(nScheme)) : json(nullptr)}});
}

std::string WebApi::reset(Input&)
{
    std::vector<FileStamp> vecBefore;
    // The stamps must be taken before the reset, or there would be nothing to tell a fresh file
    // from an old one.
    for (u32 i = 0; i < m_objCore.schemeSum(); ++i)
        vecBefore.push_back(stampOf(schemeFile(static_cast<int>(i))));
    m_objSchemes.reset();
    // The full count of a scheme file: if the catalog lists 50 keys and a file holds 48 values,
    // the reset is reported as not whole.
    size_t nRecords = m_objCore.keys().factoryOrder().size();
    for (u32 i = 0; i < m_objCore.schemeSum(); ++i) {
        std::string strFile = schemeFile(static_cast<int>(i));
        // A file missing before and after has equal stamps too; the bExists test leaves that case
        // to readSchemeFile.
        if (vecBefore[i].bExists && vecBefore[i] == stampOf(strFile))
            throw SimError("the factory reset did not write " + strFile +
                           " afresh: it is the file it was before");
        std::vector<KeyVal> vecSaved;
        try {
            vecSaved = readSchemeFile(strFile);
        } catch (const SimError& e) {
            // Thrown again with the file's name in front. The checks stop at the first file that
            // fails, and they only report: the reset itself is not undone.
            throw SimError("the factory reset did not write " + strFile + ": " + e.what());
        }
        if (vecSaved.size() != nRecords)
            throw SimError("the factory reset did not write " + strFile + " whole: it holds " +
                           std::to_string(vecSaved.size()) + " of " + std::to_string(nRecords) + " values");
    }
    return text({{"scheme", m_objCore.scheme()}, {"mode", m_objCore.mode()}});
}

std::string WebApi::setWindow(Input& p_objInput)
{
    const KeyCatalog& objKeys = m_objCore.keys();
    SchemeWindow stWindow;
    // All five values are required and read before setWindow is called, so a bad or missing one
    // leaves the window untouched.
    stWindow.bEnabled = p_objInput.value("enable", objKeys, KEY_SCHEME_ENABLE) != 0;
    // The cast turns a negative number into a very large one (-1 becomes 4294967295); hours and
    // minutes sent as numbers are not checked against the day here.
    stWindow.nStartHour = static_cast<u32>(p_objInput.value("startHour", objKeys, KEY_SCHEME_START_HOUR));
    stWindow.nStartMinute = static_cast<u32>(p_objInput.value("startMinute", objKeys, KEY_SCHEME_START_MIN));
    stWindow.nEndHour = static_cast<u32>(p_objInput.value("endHour", objKeys, KEY_SCHEME_END_HOUR));
    stWindow.nEndMinute = static_cast<u32>(p_objInput.value("endMinute", objKeys, KEY_SCHEME_END_MIN));
    // Without the field the window is set. With 1 it is only judged, and "set" in the answer is
    // false.
    bool bCheck =
        p_objInput.has("check") && p_objInput.integer("check", 0, 1, "0 (set) or 1 (only judge)") == 1;
    m_objSchemes.setWindow(stWindow, bCheck);
    int nScheme = m_objCore.scheme();
    return text({{"scheme", nScheme},
                 {"window", windowText(stWindow)},
                 {"enabled", stWindow.bEnabled},
                 {"set", !bCheck}});
}

std::string WebApi::setScheme(Input& p_objInput)
{
    u32 nSum = m_objCore.schemeSum();
    // The sum itself is allowed: with 4 user schemes the range is 0..4, and the message names 0..3
    // as theirs and 4 as the factory default. The subtraction is done in 64 signed bits because
    // with no schemes an unsigned one would print 4294967295.
    int nScheme =
        static_cast<int>(p_objInput.integer("scheme", 0, nSum,
                                            "0.." + std::to_string(nSum) + " (the user schemes 0.." +
                                                std::to_string(static_cast<int64_t>(nSum) - 1) + ", " +
                                                std::to_string(nSum) + " the factory default)"));
    m_objSchemes.setScheme(nScheme);
    // Read back from the core instead of repeating the request, so the answer tells the scheme in
    // force.
    return text({{"scheme", m_objCore.scheme()}});
}

std::string WebApi::setMode(Input& p_objInput)
{
    int nMode = static_cast<int>(p_objInput.integer("mode", 0, 1, "0 (manual) or 1 (automatic)"));
    m_objSchemes.setMode(nMode);
    return text({{"mode", m_objCore.mode()}});
}

std::string WebApi::status(Input&) { return statusText(); }

std::string WebApi::statusText()
{
    return reading("status", [this] { return readStatus(); });
}

std::string WebApi::readStatus()
{
    DeviceStatus stStatus = m_objCore.status();
    SchemeSwitch stSwitch = m_objCore.lastSwitch();
    // Stays null until a switch has happened, so the page can tell "none yet" from a switch to
    // scheme 0.
    json objSwitch = nullptr;
    if (stSwitch.bHappened)
        objSwitch = {{"from", stSwitch.nFrom},
                     {"to", stSwitch.nTo},
                     {"byClock", stSwitch.bByClock},
                     {"deviceTime", formatTime(stSwitch.stTime)}};
    // "resetting" is false in a fresh reading; reading sets it to true when it hands out a kept
    // status.
    return text({{"sensorType", stStatus.nSensorType},
                 {"running", stStatus.bRunning},
                 {"scheme", stStatus.nScheme},
                 {"schemeSum", stStatus.nSchemeSum},
                 {"mode", stStatus.nMode},
                 {"deviceTime", formatTime(stStatus.stTime)},
                 {"clock", stStatus.strClock},
                 {"clockRate", stStatus.dClockRate},
                 {"lastSwitch", objSwitch},
                 {"resetting", false}});
}

std::string WebApi::schemes(Input&) { return schemesText(); }

// The windows the clock judges, as memory holds them (an unsaved window
// counts at once; SimDevice::dayPlan), and the day they make.
std::string WebApi::schemesText()
{
    return reading("schemes", [this] { return readSchemes(); });
}

std::string WebApi::readSchemes()
{
    int nCurrent = m_objCore.scheme();
    std::vector<SchemeSummary> vecSummaries = m_objSchemes.schemeSummaries();
    // Built from the summaries just read, so the plan does not need a second reading of them.
    DayPlan stPlan = m_objSchemes.dayPlan(vecSummaries);
    json objSchemes = json::array();
    // windows and known run in step, and their index is the scheme's number.
    for (size_t i = 0; i < stPlan.windows.size(); ++i) {
        int nScheme = static_cast<int>(i);
        json objScheme = {{"scheme", nScheme}};
        // A scheme whose window is not known is still listed, so positions match scheme numbers,
        // but without "enabled", "start" and "end".
        if (!stPlan.known[i]) {
            objScheme["from"] = "none";
        } else {
            const SchemeWindow& stWindow = stPlan.windows[i];
            objScheme["from"] = m_objSchemes.windowFromMemory(nScheme) ? "memory" : "file";
            objScheme["enabled"] = stWindow.bEnabled;
            // Two plain numbers in braces become a JSON array: 8:30 is written as [8,30].
            objScheme["start"] = {static_cast<int32_t>(stWindow.nStartHour),
                                  static_cast<int32_t>(stWindow.nStartMinute)};
            objScheme["end"] = {static_cast<int32_t>(stWindow.nEndHour),
                                static_cast<int32_t>(stWindow.nEndMinute)};
        }
        objSchemes.push_back(objScheme);
    }
    // The stretches of the day as the clock selects the schemes, drawn by
    // the page as they are: the rule is the core's alone.
    json objDay = json::array();
    // Here "start" and "end" are single numbers from the run's minute fields, not the pairs of
    // hour and minute used in the list of schemes.
    for (const DayRun& stRun : dayRuns(stPlan))
        objDay.push_back(
            {{"scheme", stRun.nScheme}, {"start", stRun.nStartMinute}, {"end", stRun.nEndMinute}});
    return text(
        {{"current", nCurrent}, {"mode", m_objCore.mode()}, {"schemes", objSchemes}, {"day", objDay}});
}

std::string WebApi::version(Input&)
{
    return reading("version", [this] { return text({{"version", m_objTexts.cameraVersion()}}); });
}

std::string WebApi::ispLog(Input& p_objInput)
{
    // Without "since" the answer starts from 0. The upper bound is that of int64_t, which integer
    // returns, though the numbers are kept as uint64_t.
    uint64_t nSince =
        p_objInput.has("since") ? static_cast<uint64_t>(p_objInput.integer("since", 0, INT64_MAX, "0..")) : 0;
    uint64_t nTotal = 0;
    return ispText(nSince, nTotal);
}

uint64_t WebApi::ispTotal()
{
    uint64_t nTotal = 0;
    // The highest start and a limit of 0 ask for no calls; the total is all that is wanted.
    m_objIsp.callsAfter(UINT64_MAX, 0, nTotal);
    return nTotal;
}

// p_nTotal returns the total that belongs to this very list; PageFeed sends it as the event's id
// and goes on from there.
std::string WebApi::ispText(uint64_t p_nSince, uint64_t& p_nTotal)
{
    uint64_t& nTotal = p_nTotal;
    std::vector<isp_sim::Call> vecCalls = m_objIsp.callsAfter(p_nSince, kLogAnswerLimit, nTotal);
    json objCalls = json::array();
    // Counts back from the total: with 120 calls in all and 3 returned it starts at 117, and they
    // are numbered 118, 119 and 120. This relies on callsAfter returning the newest calls, oldest
    // first, so when the limit leaves older ones out, the first number jumps ahead.
    uint64_t nSeq = nTotal - vecCalls.size();
    for (const isp_sim::Call& stCall : vecCalls)
        objCalls.push_back({{"seq", ++nSeq},
                            {"cmd", stCall.cmd},
                            {"name", ispCommandName(m_objCore.keys(), stCall.cmd)},
                            {"option", ispOptionName(stCall.option)},
                            {"sent", ispBytesText(stCall.in, false)},
                            {"answer", ispBytesText(stCall.out, ispAnswersText(stCall.cmd))},
                            {"result", stCall.result}});
    return text({{"total", nTotal}, {"calls", objCalls}});
}

}  // namespace vtsim
