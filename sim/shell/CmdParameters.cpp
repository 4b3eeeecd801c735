// Commands on parameters: one key, texts of (key,value) items, the whole
// current scheme, and sending stored values again.

#include <cctype>

#include "Commands.h"
#include "SchemeIndex.h"
#include "SensorKeys.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// Works on its own copy, so the caller's text stays as it was. Both sides of a name match in
// keptByFilters go through here, which makes that match blind to case.
std::string lower(std::string p_strText)
{
    // The inner cast matters: tolower is undefined for a negative value other than EOF, which a
    // byte above 127 becomes where char is signed.
    for (char& c : p_strText)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return p_strText;
}

// "KEY_BRIGHTNESS (34) = 60".
std::string assignment(const Session& p_objSession, u32 p_nKey, int32_t p_nValue)
{
    return p_objSession.keys().label(p_nKey) + " = " + p_objSession.keys().formatValue(p_nKey, p_nValue);
}

// Says what became of a value just set. It reads the current scheme at the moment of the call, so
// set and setText call it only after the device has taken the value.
std::string where(Session& p_objSession)
{
    int nScheme = p_objSession.device().core().scheme();
    if (!isUserScheme(nScheme, p_objSession.device().core().schemeSum()))
        return "applied; the factory default scheme " + std::to_string(nScheme) + " stores nothing";
    return "stored in scheme " + std::to_string(nScheme);
}

}  // namespace

// A record stays if at least one filter matches it; filters are alternatives and do not narrow
// each other. A filter matches by the exact decimal key or by a part of the name in any case: for
// KEY_BRIGHTNESS (34), "34" and "bright" both match, while "3" and "034" do not.
bool keptByFilters(const KeyCatalog& p_objKeys, u32 p_nKey, const std::vector<std::string>& p_vecFilters)
{
    if (p_vecFilters.empty())
        return true;
    const KeyInfo* pKey = p_objKeys.byKey(p_nKey);
    // A key the catalog does not know gets an empty name, and the test below then leaves only its
    // number to match.
    std::string strName = pKey != nullptr ? lower(pKey->strName) : "";
    for (const std::string& strFilter : p_vecFilters)
        if (strFilter == std::to_string(p_nKey) ||
            (!strName.empty() && strName.find(lower(strFilter)) != std::string::npos))
            return true;
    return false;
}

// Rows keep the order of the records, and a key that occurs twice gets two rows. The table is
// empty when no record passes the filters; all and saved test for that and fail with their own
// message.
TextTable recordTable(const KeyCatalog& p_objKeys, const std::vector<KeyVal>& p_vecRecords,
                      const std::vector<std::string>& p_vecFilters)
{
    TextTable objTable({"key", "name", "value"}, "rll");
    for (const KeyVal& stRecord : p_vecRecords) {
        if (!keptByFilters(p_objKeys, stRecord.key, p_vecFilters))
            continue;
        const KeyInfo* pKey = p_objKeys.byKey(stRecord.key);
        // Records carry values as unsigned 32-bit words while formatValue takes signed ones, so
        // 4294967295 is formatted as -1.
        objTable.add({std::to_string(stRecord.key), pKey != nullptr ? pKey->strName : "?",
                      p_objKeys.formatValue(stRecord.key, static_cast<int32_t>(stRecord.value))});
    }
    return objTable;
}

// Joins the words with the separator between them, none before the first or after the last, and
// passes the whole through shown().
std::string wordList(const std::vector<std::string>& p_vecWords, const char* p_pszBetween)
{
    std::string strList;
    for (size_t i = 0; i < p_vecWords.size(); ++i)
        strList += (i == 0 ? "" : p_pszBetween) + p_vecWords[i];
    return shown(strList);
}

namespace cmd {

void get(Session& p_objSession, Args& p_objArgs)
{
    // With -n the value comes from readIsp; without it get() on the parameters decides the source
    // and reports it in bStored.
    bool bIsp = p_objArgs.flag("-n");
    const KeyInfo& stKey = p_objSession.keys().resolve(p_objArgs.at(0, "KEY"));
    p_objArgs.atMost(1);
    if (bIsp) {
        int32_t nValue = p_objSession.device().parameters().readIsp(stKey.nKey);
        p_objSession.line(assignment(p_objSession, stKey.nKey, nValue) + "  (the ISP, command " +
                          std::to_string(stKey.nIspCmd) + ")");
        return;
    }
    Reading stReading = p_objSession.device().parameters().get(stKey.nKey);
    std::string strFrom = stReading.bStored
                              ? "scheme " + std::to_string(p_objSession.device().core().scheme())
                              : std::string("the ISP: the schemes do not hold it");
    p_objSession.line(assignment(p_objSession, stKey.nKey, stReading.nValue) + "  (" + strFrom + ")");
}

// KEY is resolved before VALUE because parseValue needs the key's catalog entry to read the text.
// Both are parsed, and surplus words refused, before the device is touched.
void set(Session& p_objSession, Args& p_objArgs)
{
    bool bIspOnly = p_objArgs.flag("-n");
    const KeyInfo& stKey = p_objSession.keys().resolve(p_objArgs.at(0, "KEY"));
    int32_t nValue = p_objSession.keys().parseValue(stKey, p_objArgs.at(1, "VALUE"));
    p_objArgs.atMost(2);
    // The last argument says whether to store as well as send, hence the negated flag. The line
    // printed next shows the parsed value and does not read it back from the device.
    p_objSession.device().parameters().set(stKey.nKey, nValue, !bIspOnly);
    p_objSession.line(assignment(p_objSession, stKey.nKey, nValue) + ", " +
                      (bIspOnly ? std::string("sent to the ISP only, not stored") : where(p_objSession)));
}

void getText(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strIds = p_objArgs.at(0, "(KEY,KEY,...)");
    p_objArgs.atMost(1);
    std::string strText = p_objSession.device().parameters().getText(strIds);
    // An empty answer would print as a blank line, so it is put into words.
    p_objSession.line(strText.empty() ? "(no key of the list is known)" : strText);
}

// The text goes to the device as typed, without a look at the key catalog here, and the answer
// repeats that same text.
void setText(Session& p_objSession, Args& p_objArgs)
{
    bool bIspOnly = p_objArgs.flag("-n");
    const std::string& strText = p_objArgs.at(0, "(KEY,VALUE)...");
    p_objArgs.atMost(1);
    p_objSession.device().parameters().setText(strText, !bIspOnly);
    p_objSession.line(strText + ": " +
                      (bIspOnly ? std::string("sent to the ISP only, not stored") : where(p_objSession)));
}

void all(Session& p_objSession, Args& p_objArgs)
{
    std::vector<KeyVal> vecRecords = p_objSession.device().parameters().all();
    std::string strScheme = p_objSession.schemeName(p_objSession.device().core().scheme());
    // Tested before the filters, so that an empty scheme is not reported as a filter that matches
    // nothing.
    if (vecRecords.empty())
        p_objArgs.fail("scheme " + strScheme +
                       " holds no parameters: the adapted style gives none (tools/vtsim check says why)");
    std::vector<std::string> vecFilters = p_objArgs.from(0);
    TextTable objTable = recordTable(p_objSession.keys(), vecRecords, vecFilters);
    if (objTable.empty())
        p_objArgs.fail("no key of scheme " + strScheme + " matches " + wordList(vecFilters));
    // Without filters the row count equals the record count, so one number is enough. With them
    // both are given: 3 rows out of 60 records read "3 of its 60 parameters match".
    if (vecFilters.empty())
        p_objSession.print("scheme %s, %zu parameters:", strScheme.c_str(), vecRecords.size());
    else
        p_objSession.line("scheme " + strScheme + ": " + std::to_string(objTable.rows()) + " of its " +
                          std::to_string(vecRecords.size()) + " parameters match " + wordList(vecFilters) +
                          ":");
    p_objSession.table(objTable);
}

void restore(Session& p_objSession, Args& p_objArgs)
{
    const KeyInfo& stKey = p_objSession.keys().resolve(p_objArgs.at(0, "KEY"));
    p_objArgs.atMost(1);
    p_objSession.device().parameters().restore(stKey.nKey);
    // The value is fetched after the restore, so the line shows what the parameters now report for
    // the key.
    Reading stReading = p_objSession.device().parameters().get(stKey.nKey);
    p_objSession.line(assignment(p_objSession, stKey.nKey, stReading.nValue) +
                      ", the stored value, sent again");
}

void restoreAe(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    p_objSession.device().parameters().restoreAeMode();
    // The casts give both constants one type, which a braced list in a range-for needs. Each value
    // is read back once restoreAeMode has run.
    for (u32 nKey : {static_cast<u32>(KEY_EXPOSE_MODE), static_cast<u32>(KEY_AUTO_FOCUS_MODE)})
        p_objSession.line(
            assignment(p_objSession, nKey, p_objSession.device().parameters().get(nKey).nValue) +
            ", sent again");
}

}  // namespace cmd

}  // namespace vtsim
