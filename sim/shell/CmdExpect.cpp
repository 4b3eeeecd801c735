// Commands that check instead of do: a script states what the camera must
// show at that line, and fails there with "expected ..., got ..." when it
// does not. Values are numbers or the UI's item names, as set takes them.
// None of them calls the ISP or changes anything, so a trace is the same
// with and without them.

#include "Commands.h"
#include "DeviceState.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// Every check below that does not hold leaves through here, while words that make no sense go
// through p_objArgs.fail. As it never returns, callers need no return or else after it.
[[noreturn]] void expected(const std::string& p_strWhat, const std::string& p_strGot)
{
    throw ExpectationFailed("expected " + p_strWhat + ", got " + p_strGot);
}

// KEY VALUE from the words at p_nFirst.
std::pair<const KeyInfo*, int32_t> keyAndValue(Session& p_objSession, Args& p_objArgs, size_t p_nFirst)
{
    // stKey is a reference to what resolve gives back, so the pointer returned below does not
    // point at a local copy. KEY is resolved first because the value's text is read in the light
    // of its key.
    const KeyInfo& stKey = p_objSession.keys().resolve(p_objArgs.at(p_nFirst, "KEY"));
    int32_t nValue = p_objSession.keys().parseValue(stKey, p_objArgs.at(p_nFirst + 1, "VALUE"));
    p_objArgs.atMost(p_nFirst + 2);
    return {&stKey, nValue};
}

// Wanted and found values both pass through here, so a failure message shows them in the same
// form. The comparisons themselves are made on the numbers.
std::string shown(Session& p_objSession, const KeyInfo& p_stKey, int32_t p_nValue)
{
    return p_objSession.keys().formatValue(p_stKey.nKey, p_nValue);
}

// What expect-error may expect by name; any other word is a text that the
// error's message must hold.
struct ErrorKind {
    const char* pszName;
    const char* pszExpected;  // "be refused": what the command must do
    bool (*fnHolds)(const SimError&);
};

const char* const kErrorKinds = "refused, unknown-key, failed";

const ErrorKind kKinds[] = {
    // A value the adapted style does not allow: outside a range, no choice,
    // an image offset outside its limits (the settings page refuses it too).
    {"refused", "be refused",
     [](const SimError& e) { return dynamic_cast<const ValueRefused*>(&e) != nullptr; }},
    {"unknown-key", "fail for a key the key-command table lacks",
     [](const SimError& e) { return dynamic_cast<const UnknownKey*>(&e) != nullptr; }},
    // Whatever the camera or the command fails with.
    {"failed", "fail", [](const SimError&) { return true; }},
};

const ErrorKind* errorKind(const std::string& p_strWord)
{
    for (const ErrorKind& stKind : kKinds)
        if (p_strWord == stKind.pszName)
            return &stKind;
    return nullptr;
}

// The message holds the pattern, in which "*" stands for any text.
bool holdsPattern(const std::string& p_strMessage, const std::string& p_strPattern)
{
    size_t nAt = 0, nStart = 0;
    for (;;) {
        size_t nStar = p_strPattern.find('*', nStart);
        std::string strPiece =
            p_strPattern.substr(nStart, nStar == std::string::npos ? nStar : nStar - nStart);
        size_t nFound = p_strMessage.find(strPiece, nAt);
        if (nFound == std::string::npos)
            return false;
        nAt = nFound + strPiece.size();
        if (nStar == std::string::npos)
            return true;
        nStart = nStar + 1;
    }
}

// A mode other than 0 and 1 keeps its number, so an unexpected one is visible in the "got" part.
std::string modeWord(int p_nMode)
{
    return p_nMode == 1 ? "auto" : p_nMode == 0 ? "manual" : std::to_string(p_nMode);
}

}  // namespace

namespace cmd {

void expect(Session& p_objSession, Args& p_objArgs)
{
    auto [pKey, nValue] = keyAndValue(p_objSession, p_objArgs, 0);
    if (!pKey->bInStyle)
        p_objArgs.fail(p_objSession.keys().label(pKey->nKey) +
                       " is no parameter of the schemes (expect-isp: what the ISP holds)");
    Reading stReading = p_objSession.device().parameters().get(pKey->nKey);
    std::string strWhat = p_objSession.keys().label(pKey->nKey) + " = " + shown(p_objSession, *pKey, nValue) +
                          " in scheme " + p_objSession.schemeName(p_objSession.device().core().scheme());
    if (stReading.nValue != nValue)
        expected(strWhat, shown(p_objSession, *pKey, stReading.nValue));
    p_objSession.line("ok: " + strWhat);
}

void expectIsp(Session& p_objSession, Args& p_objArgs)
{
    auto [pKey, nValue] = keyAndValue(p_objSession, p_objArgs, 0);
    if (pKey->nIspCmd == 0)
        p_objArgs.fail(p_objSession.keys().label(pKey->nKey) + " is never sent to the ISP");
    int32_t nHeld = p_objSession.device().isp().holds(pKey->nIspCmd);
    std::string strWhat = "the ISP to hold " + shown(p_objSession, *pKey, nValue) + " for " +
                          p_objSession.keys().label(pKey->nKey);
    if (nHeld != nValue)
        expected(strWhat, shown(p_objSession, *pKey, nHeld));
    p_objSession.line("ok: " + strWhat);
}

void expectSaved(Session& p_objSession, Args& p_objArgs)
{
    int nScheme = static_cast<int>(requireInteger(
        p_objArgs.at(0, "N"), 0, static_cast<int64_t>(p_objSession.device().core().schemeSum()) - 1, "N"));
    auto [pKey, nValue] = keyAndValue(p_objSession, p_objArgs, 1);
    std::string strFile = schemeFile(nScheme);
    std::string strWhat =
        p_objSession.keys().label(pKey->nKey) + " = " + shown(p_objSession, *pKey, nValue) + " in " + strFile;
    std::vector<KeyVal> vecSaved;
    try {
        vecSaved = readSchemeFile(strFile);
    } catch (const SimError& e) {
        expected(strWhat, e.what());
    }
    for (const KeyVal& stRecord : vecSaved) {
        if (stRecord.key != pKey->nKey)
            continue;
        if (static_cast<int32_t>(stRecord.value) != nValue)
            expected(strWhat, shown(p_objSession, *pKey, static_cast<int32_t>(stRecord.value)));
        p_objSession.line("ok: " + strWhat);
        return;
    }
    expected(strWhat, "no record of the key");
}

void expectScheme(Session& p_objSession, Args& p_objArgs)
{
    int nWanted = static_cast<int>(
        requireInteger(p_objArgs.at(0, "N"), 0, p_objSession.device().core().schemeSum(), "N"));
    p_objArgs.atMost(1);
    int nScheme = p_objSession.device().core().scheme();
    if (nScheme != nWanted)
        expected("scheme " + p_objSession.schemeName(nWanted), "scheme " + p_objSession.schemeName(nScheme));
    p_objSession.line("ok: scheme " + p_objSession.schemeName(nScheme));
}

void expectMode(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strMode = p_objArgs.at(0, "MODE");
    p_objArgs.atMost(1);
    int nWanted = strMode == "auto" || strMode == "1" ? 1 : strMode == "manual" || strMode == "0" ? 0 : -1;
    if (nWanted < 0)
        p_objArgs.fail("'" + strMode + "' is not a mode: auto (1) or manual (0)");
    int nMode = p_objSession.device().core().mode();
    if (nMode != nWanted)
        expected("mode " + modeWord(nWanted), "mode " + modeWord(nMode));
    p_objSession.line("ok: mode " + modeWord(nMode));
}

void expectVideo(Session& p_objSession, Args& p_objArgs)
{
    auto [pKey, nValue] = keyAndValue(p_objSession, p_objArgs, 0);
    if (pKey->nIspCmd == 0)
        p_objArgs.fail(p_objSession.keys().label(pKey->nKey) + " is never told to the video module");
    // What the module heard before this command is shown first.
    p_objSession.showPending();
    std::string strWhat = "the video module told " + p_objSession.keys().label(pKey->nKey) + " = " +
                          shown(p_objSession, *pKey, nValue) + " last";
    int nHeard = 0;
    if (!p_objSession.device().videoGate().lastTold(static_cast<int>(pKey->nIspCmd), nHeard))
        expected(strWhat, "no notification of it");
    if (nHeard != nValue)
        expected(strWhat, shown(p_objSession, *pKey, nHeard));
    p_objSession.line("ok: " + strWhat);
}

void expectRtcsync(Session& p_objSession, Args& p_objArgs)
{
    int nWanted = requireInt32(p_objArgs.at(0, "STATUS"), "STATUS");
    std::vector<std::string> vecClock = p_objArgs.from(1);
    std::string strClock;
    if (vecClock.size() == 1 && vecClock[0] == "none") {
        strClock = "none";
    } else if (!vecClock.empty()) {
        LocalTimeRecord stTime{};
        if (vecClock.size() != 2 || !parseDate(vecClock[0], stTime) || !parseClockTime(vecClock[1], stTime))
            p_objArgs.fail("the clock asked for is none or DATE TIME (YYYY-MM-DD hh:mm[:ss])");
        strClock = formatTime(stTime);
    }
    const RtcsyncRun* pRun = p_objSession.device().rtcsync().last();
    if (pRun == nullptr)
        p_objArgs.fail("rtcsync has not run yet");
    // The program exits with -1, which the shell sees as 255.
    bool bStatus = pRun->nExitStatus == nWanted || (nWanted == -1 && pRun->nExitStatus == 255);
    std::string strAsked = pRun->bClockAsked ? formatTime(localRecord(pRun->nAskedSeconds)) : "none";
    std::string strWhat = "rtcsync to exit with " + std::to_string(nWanted) +
                          (strClock.empty() ? "" : " and ask for the clock " + strClock);
    if (!bStatus || (!strClock.empty() && strClock != strAsked))
        expected(strWhat, "exit status " + std::to_string(pRun->nExitStatus) + " and the clock " + strAsked);
    p_objSession.line("ok: " + strWhat);
}

void expectError(Session& p_objSession, Args& p_objArgs)
{
    const std::string& strWanted = p_objArgs.at(0, "KIND or \"TEXT\"");
    const ErrorKind* pKind = errorKind(strWanted);
    // The error comes first: "expect-error set ..." of old says nothing of it.
    if (pKind == nullptr && findCommand(strWanted) != nullptr)
        throw ScriptMistake("say which error comes first (" + std::string(kErrorKinds) +
                            ", or a \"TEXT\" the message holds), as in expect-error failed " +
                            wordList(p_objArgs.from(0)));
    // A slip in a kind's name would be taken for a text of the message.
    std::string strNearKind = nearestWord(strWanted, {"refused", "unknown-key", "failed"});
    if (pKind == nullptr && !strNearKind.empty() && strWanted.find_first_of(" *") == std::string::npos)
        throw ScriptMistake(quoted(strWanted) + " is no kind of error (did you mean " + strNearKind + "?)");
    std::vector<std::string> vecCommand = p_objArgs.from(1);
    if (vecCommand.empty())
        p_objArgs.at(1, "CMD");
    // A misspelt command would fail as well, and prove nothing.
    if (findCommand(vecCommand[0]) == nullptr)
        throw ScriptMistake(
            "unknown command " + quoted(vecCommand[0]) +
            " (help lists them; the error comes before it: expect-error KIND|\"TEXT\" CMD...)");
    std::string strCommand = wordList(vecCommand);
    std::string strWhat =
        pKind != nullptr ? std::string(pKind->pszExpected) : "fail with " + quoted(strWanted);
    try {
        p_objSession.run(vecCommand);
    } catch (const ScriptMistake&) {
        // The script's own mistake is never the error it expects.
        throw;
    } catch (const SimError& e) {
        bool bHolds = pKind != nullptr ? pKind->fnHolds(e) : holdsPattern(e.what(), strWanted);
        if (!bHolds)
            expected(strCommand + " to " + strWhat, e.what());
        p_objSession.line(std::string("failed as expected: ") + e.what());
        return;
    }
    expected(strCommand + " to " + strWhat, "success");
}

}  // namespace cmd

}  // namespace vtsim
