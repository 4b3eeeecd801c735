// Commands on schemes and what is saved of them: the current scheme and
// mode, the windows, flush, revert, reset, saved files and differences.

#include "Commands.h"
#include "SchemeIndex.h"
#include "SensorKeys.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// Returns the value of the first record with the key. Since 0 is also a possible value, callers
// must look at p_bFound to tell a stored 0 from a missing key; it is set on both ways out.
u32 valueIn(const std::vector<KeyVal>& p_vecRecords, u32 p_nKey, bool& p_bFound)
{
    for (const KeyVal& stRecord : p_vecRecords)
        if (stRecord.key == p_nKey) {
            p_bFound = true;
            return stRecord.value;
        }
    p_bFound = false;
    return 0;
}

std::string modeName(int p_nMode)
{
    if (p_nMode == 0)
        return "0 (manual)";
    if (p_nMode == 1)
        return "1 (automatic: the clock selects the scheme)";
    return std::to_string(p_nMode);
}

// Turns an operand of diff into a source. The words are compared exactly, case included, and
// whatever else is typed must be the number of a user scheme.
SchemeSource sourceOf(Session& p_objSession, const std::string& p_strOperand)
{
    SchemeSource stSource;
    // An untouched SchemeSource stands for the current values; diff relies on the same default
    // when B is left out.
    if (p_strOperand == "now" || p_strOperand == "current")
        return stSource;
    if (p_strOperand == "factory") {
        stSource.eKind = SchemeSource::Factory;
        return stSource;
    }
    stSource.eKind = SchemeSource::Saved;
    // The sum is widened to signed 64 bits before 1 is taken off, so a sum of 0 gives -1 instead
    // of wrapping round to a huge limit. With 4 user schemes the range is 0 to 3.
    stSource.nScheme = static_cast<int>(
        requireInteger(p_strOperand, 0, static_cast<int64_t>(p_objSession.device().core().schemeSum()) - 1,
                       "A or B: a user scheme, now or factory"));
    return stSource;
}

std::string sourceName(const SchemeSource& p_stSource)
{
    if (p_stSource.eKind == SchemeSource::Current)
        return "now";
    if (p_stSource.eKind == SchemeSource::Factory)
        return "factory";
    return "sensor" + std::to_string(p_stSource.nScheme) + ".cfg";
}

}  // namespace

namespace cmd {

// Without N it only reports. With N it switches first and then reads the scheme back, so the line
// shows the device's state and not the operand.
void scheme(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    SimDevice& objDevice = p_objSession.device();
    if (p_objArgs.has(0)) {
        // The upper limit is the sum itself, not one less: with 4 user schemes, 0 to 3 are theirs
        // and 4 selects the factory default. Commands that need a scheme file stop at 3.
        int nScheme =
            static_cast<int>(requireInteger(p_objArgs.at(0, "N"), 0, objDevice.core().schemeSum(), "N"));
        objDevice.schemes().setScheme(nScheme);
    }
    int nScheme = objDevice.core().scheme();
    p_objSession.line("scheme " + p_objSession.schemeName(nScheme) + " is current, mode " +
                      modeName(objDevice.core().mode()));
    // The warning below concerns only a switch just asked for while the clock is in charge; a
    // plain query or manual mode ends here.
    if (!p_objArgs.has(0) || objDevice.core().mode() != 1)
        return;
    // In automatic mode the switch lasts until the sensor thread's next
    // pass, unless the clock selects the same scheme.
    LocalTimeRecord stNow = objDevice.clock().now();
    // Works out which scheme the day plan gives for the device's own hour and minute, to compare
    // it with the one just set.
    int nClock = schemeAt(objDevice.schemes().dayPlan(objDevice.schemes().schemeSummaries()), stNow.hour,
                          stNow.minute);
    if (nClock != nScheme)
        p_objSession.line(
            "the clock selects scheme " + p_objSession.schemeName(nClock) + " now and switches to it " +
            (objDevice.core().stepped() ? "at the sensor thread's next pass" : "within a second") +
            " (mode manual keeps scheme " + std::to_string(nScheme) + ")");
}

// Accepts the word or the digit, in lower case only. Without an operand nothing is set, and in
// either case the mode printed is read back from the device.
void mode(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    SimDevice& objDevice = p_objSession.device();
    if (p_objArgs.has(0)) {
        const std::string& strMode = p_objArgs.at(0, "MODE");
        if (strMode == "auto" || strMode == "1")
            objDevice.schemes().setMode(1);
        else if (strMode == "manual" || strMode == "0")
            objDevice.schemes().setMode(0);
        else
            p_objArgs.fail(quoted(strMode) + " is not a mode: auto (1) or manual (0)");
    }
    p_objSession.line("mode " + modeName(objDevice.core().mode()));
}

// One set of summaries feeds both the table and the day bars, so the two parts of the output
// describe the same state.
void schemes(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    SimDevice& objDevice = p_objSession.device();
    int nCurrent = objDevice.core().scheme();
    std::vector<SchemeSummary> vecSchemes = objDevice.schemes().schemeSummaries();
    TextTable objTable({"scheme", "file", "enabled", "window", "note"}, "rllll");
    // What is wrong with a damaged file goes below the table, which keeps
    // within 80 columns so.
    std::vector<std::string> vecDamage;
    for (const SchemeSummary& stScheme : vecSchemes) {
        // Keeps what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps
        // to 0, so the whole text is kept.
        std::string strName = stScheme.strFile.substr(stScheme.strFile.rfind('/') + 1);
        std::vector<std::string> vecNotes;
        if (stScheme.bCurrent)
            vecNotes.push_back("current");
        // This compares with the exact wording of strProblem, so a change to that text where
        // summaries are made must be made here too. Otherwise a scheme without a file would be
        // listed as damaged.
        if (stScheme.strProblem == "no file") {
            objTable.add({std::to_string(stScheme.nScheme), "(none)", "", "", wordList(vecNotes, ", ")});
            continue;
        }
        bool bWhole = stScheme.strProblem.empty();
        // Damage takes precedence: a damaged scheme that also has unsaved changes is noted only as
        // damaged, and its enabled and window columns show "?".
        if (!bWhole) {
            vecNotes.push_back("damaged");
            vecDamage.push_back(strName + " is damaged: " + stScheme.strProblem);
        } else if (stScheme.bUnsaved) {
            vecNotes.push_back("unsaved changes");
        }
        objTable.add({std::to_string(stScheme.nScheme), strName,
                      bWhole ? (stScheme.stSaved.bEnabled ? "yes" : "no") : "?",
                      bWhole ? windowText(stScheme.stSaved) : "?", wordList(vecNotes, ", ")});
    }
    // The factory default is not among the summaries, so its row is added by hand under the number
    // just past the last user scheme, and its "current" note is worked out here.
    objTable.add({std::to_string(objDevice.core().schemeSum()), "(no file)", "", "",
                  std::string("factory default") +
                      (static_cast<u32>(nCurrent) == objDevice.core().schemeSum() ? ", current" : "")});
    p_objSession.table(objTable);
    for (const std::string& strDamage : vecDamage)
        p_objSession.line(strDamage);
    p_objSession.line(std::string("(the files lie in ") + devicepath::kConfigDir + ")");
    p_objSession.line("");
    p_objSession.line(objDevice.core().mode() == 1
                          ? "the day (# the clock selects it; - inside its window, but a lower one wins):"
                          : "the day as the clock would select (mode manual: it selects nothing now):");
    LocalTimeRecord stNow = objDevice.clock().now();
    for (const std::string& strLine :
         dayBars(objDevice.schemes().dayPlan(vecSchemes), stNow.hour, stNow.minute, stNow.second))
        p_objSession.line(strLine);
}

// The path that flush() returns decides the message: empty means that the current scheme has no
// file and nothing was written.
void flush(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    std::string strFile = p_objSession.device().schemes().flush();
    int nScheme = p_objSession.device().core().scheme();
    if (strFile.empty())
        p_objSession.line("scheme " + p_objSession.schemeName(nScheme) + " has no file: nothing saved");
    else
        p_objSession.line("scheme " + std::to_string(nScheme) + " saved to " + strFile);
}

void revert(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    SimDevice& objDevice = p_objSession.device();
    int nScheme = objDevice.core().scheme();
    // Tested before the call, because revert() is used here without a result that could tell that
    // there was nothing to do.
    if (!isUserScheme(nScheme, objDevice.core().schemeSum())) {
        p_objSession.line("scheme " + p_objSession.schemeName(nScheme) + " has no file: nothing to revert");
        return;
    }
    objDevice.schemes().revert();
    p_objSession.line("scheme " + std::to_string(nScheme) + " reverted to " + schemeFile(nScheme));
}

void reset(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    SimDevice& objDevice = p_objSession.device();
    objDevice.schemes().reset();
    // Scheme and mode are read after the reset, so the line shows what the device ended up with.
    p_objSession.line("factory reset: every scheme file written afresh from the factory values; scheme " +
                      p_objSession.schemeName(objDevice.core().scheme()) + ", mode " +
                      modeName(objDevice.core().mode()));
}

// Reads the scheme's file itself and not the device's values, so changes not yet flushed do not
// show; diff is the command that sets the two side by side. There is no upper limit on operands
// because every word after N is a filter.
void saved(Session& p_objSession, Args& p_objArgs)
{
    SimDevice& objDevice = p_objSession.device();
    int nScheme = static_cast<int>(
        requireInteger(p_objArgs.at(0, "N"), 0, static_cast<int64_t>(objDevice.core().schemeSum()) - 1, "N"));
    std::vector<KeyVal> vecRecords = readSchemeFile(schemeFile(nScheme));
    // Kept apart from the case below, so that a file without records is not blamed on the filters.
    if (vecRecords.empty())
        p_objArgs.fail(schemeFile(nScheme) + " is empty: it holds no records");
    TextTable objTable = recordTable(p_objSession.keys(), vecRecords, p_objArgs.from(1));
    if (objTable.empty())
        p_objArgs.fail("no key of " + schemeFile(nScheme) + " matches " + wordList(p_objArgs.from(1)));
    // readVersion takes no scheme number, so the same version is shown whichever N is asked for.
    // Without one the listing still goes ahead and says so.
    u32 nVersion = 0;
    std::string strVersion =
        readVersion(nVersion) ? "version " + std::to_string(nVersion) : "no version file";
    // The count is of all records in the file, even when filters leave fewer rows in the table.
    p_objSession.print("%s: %zu records, %s", schemeFile(nScheme).c_str(), vecRecords.size(),
                       strVersion.c_str());
    p_objSession.table(objTable);
}

// With no operands it compares the current scheme's file with the values in use, which shows what
// flush would save. With A alone, B is the values in use.
void diff(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(2);
    SimDevice& objDevice = p_objSession.device();
    SchemeSource stA, stB;
    if (p_objArgs.has(0)) {
        stA = sourceOf(p_objSession, p_objArgs.at(0, "A"));
        if (p_objArgs.has(1))
            stB = sourceOf(p_objSession, p_objArgs.at(1, "B"));
    } else {
        int nScheme = objDevice.core().scheme();
        // The default comparison needs a file for side A, which the factory default scheme lacks.
        // Named operands skip this test.
        if (!isUserScheme(nScheme, objDevice.core().schemeSum()))
            p_objArgs.fail("the factory default scheme has no file to compare with (name A and B)");
        stA.eKind = SchemeSource::Saved;
        stA.nScheme = nScheme;
    }
    std::vector<KeyVal> vecA = objDevice.schemes().records(stA);
    std::vector<KeyVal> vecB = objDevice.schemes().records(stB);
    std::string strA = sourceName(stA), strB = sourceName(stB);
    TextTable objTable({"key", "name", strA, strB}, "rlll");
    const KeyCatalog& objKeys = p_objSession.keys();
    // Adds one row; a side without the key gets "-", and the number passed for that side is
    // ignored.
    auto addRow = [&](u32 p_nKey, bool p_bInA, u32 p_nA, bool p_bInB, u32 p_nB) {
        const KeyInfo* pKey = objKeys.byKey(p_nKey);
        objTable.add({std::to_string(p_nKey), pKey != nullptr ? pKey->strName : "?",
                      p_bInA ? objKeys.formatValue(p_nKey, static_cast<int32_t>(p_nA)) : "-",
                      p_bInB ? objKeys.formatValue(p_nKey, static_cast<int32_t>(p_nB)) : "-"});
    };
    // First pass: keys of A that B lacks or holds with another value. With A = {34: 60, 35: 1} and
    // B = {34: 50, 36: 2} it adds 34 with both values and 35 with "-" under B.
    for (const KeyVal& stRecord : vecA) {
        bool bInB = false;
        u32 nB = valueIn(vecB, stRecord.key, bInB);
        if (!bInB || nB != stRecord.value)
            addRow(stRecord.key, true, stRecord.value, bInB, nB);
    }
    // Second pass: only keys that A lacks, since shared keys were compared above and would
    // otherwise be listed twice. In the same example it adds 36 with "-" under A. The value
    // valueIn returns is not needed, only whether the key was found.
    for (const KeyVal& stRecord : vecB) {
        bool bInA = false;
        valueIn(vecA, stRecord.key, bInA);
        if (!bInA)
            addRow(stRecord.key, false, 0, true, stRecord.value);
    }
    // No row means that neither pass found a difference, so a sentence replaces a table with
    // nothing but headings.
    if (objTable.empty()) {
        p_objSession.line(strA + " and " + strB + " hold the same values");
        return;
    }
    p_objSession.table(objTable);
}

}  // namespace cmd

}  // namespace vtsim
