// Commands on the simulated device around the library: its status, the
// debug sign file, the device clock, the ISP, rtcsync on the simulated
// bus, and what of the library's own prints is shown.

#include <algorithm>

#include "Commands.h"
#include "DeviceState.h"
#include "IspCalls.h"
#include "ia_ioctrl.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// clock fast N: a day in a second at most.
constexpr double kFastestRate = 1440;

// Label and value lines, the values in one column.
void facts(Session& p_objSession, const std::vector<std::pair<std::string, std::string>>& p_vecFacts)
{
    // Values start two blanks after the longest label: beside "exit status" (11 characters), "bus"
    // is followed by 10 blanks.
    size_t nWidth = 0;
    for (const auto& fact : p_vecFacts)
        nWidth = std::max(nWidth, fact.first.size());
    for (const auto& fact : p_vecFacts)
        p_objSession.line(fact.first + std::string(nWidth + 2 - fact.first.size(), ' ') + fact.second);
}

// [DATE] TIME from the words, on the device's present date by default.
LocalTimeRecord timeFrom(Session& p_objSession, const Args& p_objArgs, size_t p_nFirst, bool p_bOptional)
{
    // Starts from the present time so that a lone TIME keeps today's date. One word is the time,
    // two are date and time. The steps below count on at, atMost and fail not returning for bad
    // input: back() needs at least one word.
    LocalTimeRecord stTime = p_objSession.device().clock().now();
    std::vector<std::string> vecWords = p_objArgs.from(p_nFirst);
    if (vecWords.empty() && p_bOptional)
        return stTime;
    if (vecWords.empty())
        p_objArgs.at(p_nFirst, "TIME");
    if (vecWords.size() > 2)
        p_objArgs.atMost(p_nFirst + 2);
    // The second parse only picks the message: a real date that parseDate refuses is out of range,
    // anything else is no date. It writes to a throwaway record.
    if (vecWords.size() == 2 && !parseDate(vecWords[0], stTime)) {
        LocalTimeRecord stAny{};
        p_objArgs.fail(parseCalendarDate(vecWords[0], stAny)
                           ? vecWords[0] + " is outside the years of the device clock, 1970 to 2099"
                           : quoted(vecWords[0]) + " is not a date YYYY-MM-DD");
    }
    if (!parseClockTime(vecWords.back(), stTime))
        p_objArgs.fail(quoted(vecWords.back()) + " is not a time hh:mm or hh:mm:ss");
    return stTime;
}

// Shows the newest p_nCount calls, numbered by their place in the list that log() returns. With 50
// calls and a count of 20, nFirst is 30 and the heading reads "31 to 50 of 50"; an empty log reads
// "0 to 0 of 0".
void showIspLog(Session& p_objSession, size_t p_nCount)
{
    std::vector<isp_sim::Call> vecCalls = p_objSession.device().isp().log();
    // Compared before subtracting, because the sizes are unsigned and a short log would wrap to a
    // huge start index.
    size_t nFirst = vecCalls.size() > p_nCount ? vecCalls.size() - p_nCount : 0;
    TextTable objTable({"#", "cmd", "name", "option", "sent", "answer", "result"}, "rrllllr");
    for (size_t i = nFirst; i < vecCalls.size(); ++i) {
        const isp_sim::Call& stCall = vecCalls[i];
        objTable.add({std::to_string(i + 1), std::to_string(stCall.cmd),
                      ispCommandName(p_objSession.keys(), stCall.cmd), ispOptionName(stCall.option),
                      ispBytesText(stCall.in, false), ispBytesText(stCall.out, ispAnswersText(stCall.cmd)),
                      std::to_string(stCall.result)});
    }
    p_objSession.print("ISP calls %zu to %zu of %zu:", vecCalls.empty() ? 0 : nFirst + 1, vecCalls.size(),
                       vecCalls.size());
    p_objSession.table(objTable);
}

// The chip states rtcsync can meet, by the word that names them.
struct ChipState {
    const char* pszWord;
    RtcChip eChip;
    const char* pszWhat;
};

// The years the RX8010SJ holds: two BCD digits from 2000 on.
constexpr int kChipFirstYear = 2000;
// The refusal in rtcsync spells this range out as text, so a change here has to be made there too.
constexpr int kChipLastYear = 2099;

// The first entry is what rtcsync uses when no state is named, so "valid" has to stay on top. The
// words are repeated in the message rtcsync gives for an unknown one.
const ChipState kChipStates[] = {
    {"valid", RtcChip::Valid, "a running RTC chip"},
    {"vlf", RtcChip::VlfSet, "an RTC chip whose voltage-low flag is set"},
    {"stuck", RtcChip::VlfStuck, "an RTC chip whose voltage-low flag never clears"},
    {"frozen", RtcChip::SecondsFixed,
     "an RTC chip whose voltage-low flag is set and whose seconds take no write"},
    {"missing", RtcChip::Missing, "a bus without its device"},
};

// Matches the whole word, case included. Null is no error by itself: rtcsync then tries the word
// as a date. The pointer goes into the static table and stays valid after the word is gone.
const ChipState* chipOf(const std::string& p_strWord)
{
    for (const ChipState& stState : kChipStates)
        if (p_strWord == stState.pszWord)
            return &stState;
    return nullptr;
}

}  // namespace

namespace cmd {

// Takes one status record and prints from that alone, so the lines belong together. Mode 1 is
// shown as automatic, other numbers as manual.
void status(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(0);
    DeviceStatus stStatus = p_objSession.device().core().status();
    facts(p_objSession,
          {{"sensor type", std::to_string(stStatus.nSensorType)},
           {"sensor status", stStatus.bRunning ? "running (init has completed)" : "not initialised"},
           {"scheme", p_objSession.schemeName(stStatus.nScheme) + " of " +
                          std::to_string(stStatus.nSchemeSum) + " user schemes"},
           {"mode", stStatus.nMode == 1 ? "1 (automatic)" : std::to_string(stStatus.nMode) + " (manual)"},
           {"device time", formatTime(stStatus.stTime) + " (" + stStatus.strClock + ")"}});
}

void debug(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    // Level and assertion switch are written together, so the sign is read first and the switch
    // passed back unchanged. Reading it again after the write makes the line below show what the
    // file now gives rather than what was asked for.
    DebugSign stSign = readDebugSign();
    if (p_objArgs.has(0)) {
        int nLevel = requireInt32(p_objArgs.at(0, "LEVEL"), "LEVEL");
        writeDebugSign(nLevel, stSign.bAssert);
        stSign = readDebugSign();
    }
    p_objSession.print("debug level %d, assertions %s%s", stSign.nLevel, stSign.bAssert ? "on" : "off",
                       stSign.bPresent ? "" : " (no Debug.sign: the library's defaults)");
    // A level above 3 alone does not bring the library's prints to the screen; the hint appears
    // unless the console mode is already on.
    if (stSign.nLevel > 3 && p_objSession.consoleMode() != ConsoleMode::On)
        p_objSession.line("(the library's prints are shown only with reports in them; console on shows all)");
}

void assertSwitch(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    // The counterpart of debug: here the level is carried over and only the switch changes. The
    // word is checked before the write, so a wrong one leaves the sign as it was.
    DebugSign stSign = readDebugSign();
    if (p_objArgs.has(0)) {
        const std::string& strSwitch = p_objArgs.at(0, "on|off");
        if (strSwitch != "on" && strSwitch != "off")
            p_objArgs.fail(quoted(strSwitch) + " is not on or off");
        writeDebugSign(stSign.nLevel, strSwitch == "on");
        stSign = readDebugSign();
    }
    p_objSession.print("assertions %s%s",
                       stSign.bAssert ? "on: a failed check of the library ends the process"
                                      : "off: a failed check is reported and the library goes on",
                       stSign.bPresent ? "" : " (no Debug.sign)");
}

// The first word selects the form: real, fix [DATE] TIME, fast N [[DATE] TIME], or a plain [DATE]
// TIME from which the clock runs on. Without words nothing is changed and only the closing line is
// printed. The time is parsed as an argument of the clock call, so a bad one is refused before the
// clock is touched.
void clock(Session& p_objSession, Args& p_objArgs)
{
    DeviceClock& objClock = p_objSession.device().clock();
    std::string strFirst = p_objArgs.has(0) ? p_objArgs.at(0, "TIME") : "";
    if (strFirst == "real") {
        p_objArgs.atMost(1);
        objClock.useReal();
    } else if (strFirst == "fix") {
        objClock.freezeAt(timeFrom(p_objSession, p_objArgs, 1, false));
    } else if (strFirst == "fast") {
        const std::string& strRate = p_objArgs.at(1, "N");
        double dRate = 0;
        if (!parseDecimal(strRate, dRate))
            p_objArgs.fail(quoted(strRate) + " is not a decimal number (N)");
        // A rate of 0 and one below it are the same mistake.
        if (dRate <= 0 || dRate > kFastestRate)
            p_objArgs.fail("N must be above 0 and at most 1440 (device minutes per real second)");
        // The rate is in device minutes per real second: 60 passes an hour each second, 1440 a
        // day. The time may be left out here, and the clock then speeds up from its present time.
        objClock.runFast(timeFrom(p_objSession, p_objArgs, 2, true), dRate);
    } else if (!strFirst.empty()) {
        objClock.runFrom(timeFrom(p_objSession, p_objArgs, 0, false));
    }
    p_objSession.line("device time " + formatTime(objClock.now()) + " (" + objClock.describe() + ")");
}

// The first word picks an action, each of which returns by itself; with no word the values the ISP
// holds are listed. Words are checked before the simulated ISP is changed, so a refused command
// leaves it as it was.
void isp(Session& p_objSession, Args& p_objArgs)
{
    SimDevice& objDevice = p_objSession.device();
    std::string strWhat = p_objArgs.has(0) ? p_objArgs.at(0, "log|clear|set|fail|heal") : "";
    if (strWhat == "log") {
        p_objArgs.atMost(2);
        // The lower bound of 1 keeps a negative number from becoming a huge size_t in the cast.
        // Without N the last 20 calls are shown.
        size_t nCount =
            p_objArgs.has(1)
                ? static_cast<size_t>(requireInteger(p_objArgs.at(1, "N"), 1, isp_sim::kCallLogLimit, "N"))
                : 20;
        showIspLog(p_objSession, nCount);
        return;
    }
    if (strWhat == "clear") {
        p_objArgs.atMost(1);
        objDevice.isp().clearLog();
        p_objSession.line("ISP call log cleared");
        return;
    }
    if (strWhat == "set") {
        int32_t nCmd = requireInt32(p_objArgs.at(1, "CMD"), "CMD");
        int32_t nValue = requireInt32(p_objArgs.at(2, "VALUE"), "VALUE");
        p_objArgs.atMost(3);
        objDevice.isp().setValue(static_cast<u32>(nCmd), nValue);
        p_objSession.print("the ISP now holds %d for command %d %s", nValue, nCmd,
                           ispCommandName(p_objSession.keys(), nCmd).c_str());
        return;
    }
    if (strWhat == "fail") {
        int32_t nCmd = requireInt32(p_objArgs.at(1, "CMD"), "CMD");
        const std::string& strOption = p_objArgs.at(2, "set|get|any");
        int32_t nResult = requireInt32(p_objArgs.at(3, "RESULT"), "RESULT");
        // Another fifth word leaves bOnce false, and the limit of 4 below then refuses it, so a
        // misspelt "once" does not turn into a lasting failure.
        bool bOnce = p_objArgs.has(4) && p_objArgs.at(4, "once") == "once";
        p_objArgs.atMost(bOnce ? 5 : 4);
        // Stays at this value only for the word "any"; set and get narrow the refusal to one kind
        // of call.
        uint32_t nOption = isp_sim::kAnyOption;
        if (strOption == "set")
            nOption = IA_CMD_OPT_SET;
        else if (strOption == "get")
            nOption = IA_CMD_OPT_GET;
        else if (strOption != "any")
            p_objArgs.fail(quoted(strOption) + " is not set, get or any");
        if (nResult == 0)
            p_objArgs.fail("RESULT: 0 is success, not a failure");
        if (bOnce)
            objDevice.isp().failOnce(static_cast<u32>(nCmd), nOption, nResult);
        else
            objDevice.isp().fail(static_cast<u32>(nCmd), nOption, nResult);
        p_objSession.print("the ISP refuses command %d %s (%s) with %d %s", nCmd,
                           ispCommandName(p_objSession.keys(), nCmd).c_str(), strOption.c_str(), nResult,
                           bOnce ? "at its next call" : "until isp heal");
        return;
    }
    if (strWhat == "heal") {
        p_objArgs.atMost(1);
        objDevice.isp().heal();
        p_objSession.line("the ISP refuses nothing any more");
        return;
    }
    if (!strWhat.empty())
        p_objArgs.fail(quoted(strWhat) + " is not log, clear, set, fail or heal");
    TextTable objTable({"cmd", "name", "value"}, "rll");
    // A value whose command has no key is still listed; it is formatted under key 0.
    for (const IspValue& stValue : objDevice.isp().values()) {
        const KeyInfo* pKey = p_objSession.keys().byIspCmd(stValue.nCmd);
        u32 nKey = pKey != nullptr ? pKey->nKey : 0;
        objTable.add({std::to_string(stValue.nCmd),
                      ispCommandName(p_objSession.keys(), static_cast<int32_t>(stValue.nCmd)),
                      p_objSession.keys().formatValue(nKey, stValue.nValue)});
    }
    p_objSession.table(objTable);
}

// Words are [STATE] [DATE TIME [WEEKDAY]]. Without a state the chip is a valid one, without a date
// it holds the device's present time. Runs rtcsync against that simulated chip, then prints its
// output, its exit status and the time it asked the clock to be set to.
void rtcsync(Session& p_objSession, Args& p_objArgs)
{
    std::vector<std::string> vecWords = p_objArgs.from(0);
    const ChipState* pState = vecWords.empty() ? nullptr : chipOf(vecWords[0]);
    bool bKnown = pState != nullptr;
    if (bKnown)
        vecWords.erase(vecWords.begin());
    else
        pState = &kChipStates[0];
    // Once the state is erased, vecWords[k] is argument nFirst + k. In "rtcsync vlf 2024-02-29
    // 12:00 4" the date is vecWords[0] but argument 1, and the limit below becomes 4 words.
    size_t nFirst = bKnown ? 1 : 0;
    LocalTimeRecord stTime = p_objSession.device().clock().now();
    if (!vecWords.empty()) {
        // If no state was recognised, the first word could have been meant as either, so the
        // message names both choices.
        if (!parseCalendarDate(vecWords[0], stTime))
            p_objArgs.fail(quoted(vecWords[0]) +
                           (bKnown ? " is not a date YYYY-MM-DD"
                                   : " is neither a chip state (valid, vlf, stuck, frozen, missing) "
                                     "nor a date YYYY-MM-DD"));
        // The chip counts years in two digits from 2000.
        if (stTime.year < kChipFirstYear || stTime.year > kChipLastYear)
            p_objArgs.fail(vecWords[0] + " is not a time the RTC chip can hold: it holds 2000-01-01 to "
                                         "2099-12-31");
        // The result is not used: the call is there to refuse a missing TIME before vecWords[1] is
        // read.
        p_objArgs.at(nFirst + 1, "TIME");
        if (!parseClockTime(vecWords[1], stTime))
            p_objArgs.fail(quoted(vecWords[1]) + " is not a time hh:mm or hh:mm:ss");
        // Only the range 0 to 6 is checked, not whether the weekday fits the date, so a chip
        // holding a wrong weekday can be set up on purpose.
        if (vecWords.size() >= 3)
            stTime.dayOfWeek = static_cast<uint16_t>(requireInteger(vecWords[2], 0, 6, "WEEKDAY"));
        p_objArgs.atMost(nFirst + 3);
    }
    std::string strChipTime = formatTime(stTime) + " " + std::to_string(stTime.dayOfWeek);

    RtcsyncRun stRun = p_objSession.device().rtcsync().run(pState->eChip, strChipTime);
    // Left out of the heading for the missing chip, which has nothing to hold the time in.
    std::string strHolding =
        ", holding " + formatTime(stTime) + " weekday " + std::to_string(stTime.dayOfWeek);
    p_objSession.line(std::string("rtcsync against ") + pState->pszWhat +
                      (pState->eChip == RtcChip::Missing ? "" : strHolding) + ":");
    for (const std::string& strLine : stRun.lines)
        p_objSession.line("  | " + strLine);
    // The error text goes out in one piece, so only its first line gets the "!" mark. The newline
    // is added when the text lacks one, to keep the facts below on lines of their own.
    if (!stRun.strErrors.empty())
        p_objSession.raw("  ! " + stRun.strErrors + (stRun.strErrors.back() == '\n' ? "" : "\n"));
    std::string strAsked = "none";
    if (stRun.bClockAsked)
        strAsked = formatTime(localRecord(stRun.nAskedSeconds)) + " (" + stRun.strAskedBy + ", " +
                   std::to_string(stRun.nAskedSeconds) + " s since 1970); the machine's clock was not set";
    // A process that exits with -1 is seen by its parent as 255, since only the low eight bits are
    // kept; both forms are shown.
    facts(p_objSession,
          {{"exit status", std::to_string(stRun.nExitStatus) + (stRun.nExitStatus == 255 ? " (-1)" : "")},
           {"clock asked", strAsked},
           {"bus", std::to_string(stRun.nTransfers) + " transfers on the simulated RX8010SJ"}});
}

void console(Session& p_objSession, Args& p_objArgs)
{
    p_objArgs.atMost(1);
    static const std::pair<const char*, ConsoleMode> kModes[] = {
        {"off", ConsoleMode::Off}, {"reports", ConsoleMode::Reports}, {"on", ConsoleMode::On}};
    // "last" is not a mode: it shows what the library printed during the previous command and
    // returns with the mode unchanged. It is therefore handled before the search through kModes,
    // which would refuse it.
    if (p_objArgs.has(0) && p_objArgs.at(0, "MODE") == "last") {
        std::string strLast = LibraryConsole::plain(p_objSession.lastLibraryOutput());
        p_objSession.raw(strLast.empty() ? "(the library printed nothing during the last command)\n"
                                         : strLast + (strLast.back() == '\n' ? "" : "\n"));
        return;
    }
    if (p_objArgs.has(0)) {
        bool bFound = false;
        for (const auto& mode : kModes)
            if (p_objArgs.at(0, "MODE") == mode.first) {
                p_objSession.setConsoleMode(mode.second);
                bFound = true;
            }
        if (!bFound)
            p_objArgs.fail(quoted(p_objArgs.at(0, "MODE")) + " is not on, off, reports or last");
    }
    // Reads the mode back from the session, so the same line serves for setting and for asking. A
    // mode without an entry in kModes would print nothing here.
    for (const auto& mode : kModes)
        if (mode.second == p_objSession.consoleMode())
            p_objSession.print("console %s", mode.first);
}

}  // namespace cmd

}  // namespace vtsim
