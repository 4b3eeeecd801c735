/*
 * Records the commands of a session as a trace and, at the end, saves it, compares it with an
 * expected one or updates that file. attach() makes the object the session's observer, so
 * Session::run() calls before() and after() around each command it knows. finish() comes after the
 * last command and turns the script's exit status into that of the whole run.
 */
#include "TraceRun.h"

#include <cstdio>

#include "DeviceState.h"
#include "Folders.h"
#include "Shell.h"
#include "UnifiedDiff.h"

namespace vtsim {

namespace {

// Enough of a diff to see where two runs parted.
constexpr size_t kDiffHunks = 3;

// Reports a failed write here and returns false, so that finish() can still choose an exit status.
bool writeText(const std::string& p_strPath, const std::string& p_strText)
{
    try {
        writeFileAtomically(p_strPath, p_strText);
        return true;
    } catch (const SimError& e) {
        fprintf(stderr, "vtsim: cannot write the trace %s: %s\n", p_strPath.c_str(), e.what());
        return false;
    }
}

// What makes two traces differ that a diff of their lines would not show:
// line ends of another kind (a checkout that converts them), a last line
// end missing. Each note is one line; p_strExpected loses its carriage
// returns when they are all the difference its lines have.
std::string lineEndNotes(std::string& p_strExpected, const std::string& p_strTrace,
                         const std::string& p_strName)
{
    std::string strNotes;
    size_t nCrLf = 0;
    for (size_t i = p_strExpected.find("\r\n"); i != std::string::npos; i = p_strExpected.find("\r\n", i + 2))
        ++nCrLf;
    // Done only when the trace has no carriage return at all; otherwise they may be a real
    // difference and stay for the diff to show.
    if (nCrLf > 0 && p_strTrace.find('\r') == std::string::npos) {
        strNotes += p_strName + " has CRLF line ends (" + std::to_string(nCrLf) +
                    " lines), this run's trace LF ones: a checkout that converts line ends changed it "
                    "(a .gitattributes line '*.trace -text' keeps traces as written)\n";
        std::string strPlain;
        for (size_t i = 0; i < p_strExpected.size(); ++i)
            if (!(p_strExpected[i] == '\r' && i + 1 < p_strExpected.size() && p_strExpected[i + 1] == '\n'))
                strPlain += p_strExpected[i];
        // This changes the caller's text: "a\r\nb\r\n" becomes "a\nb\n", so the diff does not mark
        // every line. A carriage return inside a line stays.
        p_strExpected = strPlain;
    }
    bool bEnds = !p_strExpected.empty() && p_strExpected.back() == '\n';
    bool bTraceEnds = !p_strTrace.empty() && p_strTrace.back() == '\n';
    if (!bEnds && bTraceEnds && !p_strExpected.empty())
        strNotes += p_strName + " lacks the line end after its last line, which this run's trace has\n";
    if (bEnds && !bTraceEnds)
        strNotes += "this run's trace lacks the line end after its last line, which " + p_strName + " has\n";
    return strNotes;
}

}  // namespace

void TraceRun::attach(Session* p_pSession)
{
    m_pSession = p_pSession;
    if (p_pSession != nullptr)
        p_pSession->setObserver(this);
}

// The words are joined by single blanks, however they were spaced or quoted when typed.
void TraceRun::before(const std::vector<std::string>& p_vecWords)
{
    std::string strText;
    for (const std::string& strWord : p_vecWords)
        strText += (strText.empty() ? "" : " ") + strWord;
    m_objTrace.command(strText);
}

void TraceRun::after(const std::string& p_strError)
{
    if (!p_strError.empty())
        m_objTrace.failed(p_strError);
    // The scheme is recorded after a failed command too, since it may have switched before it
    // failed.
    if (m_pSession != nullptr)
        m_objTrace.scheme(m_pSession->device().core().scheme(), m_pSession->device().clock().now(),
                          "the command");
    m_objTrace.sync();
}

int TraceRun::finish(int p_nStatus)
{
    std::string strTrace = m_objTrace.text();
    // A trace that cannot be written fails a good run, but does not replace the status of a script
    // that had already failed. Either way nothing is compared or updated.
    if (!m_stOptions.strTrace.empty() && !writeText(m_stOptions.strTrace, strTrace))
        return p_nStatus == kExitOk ? kExitUsage : p_nStatus;
    const std::string& strExpect = m_stOptions.strExpect;
    if (strExpect.empty())
        return p_nStatus;
    // A script cut short leaves a trace cut short: its failure says more.
    if (p_nStatus != kExitOk) {
        // Returning here also keeps an update from replacing the expected trace with a partial
        // one.
        fprintf(stderr, "vtsim: the trace is not compared with %s: the script failed\n", strExpect.c_str());
        return p_nStatus;
    }
    std::string strExpected;
    bool bFound = vt::readFile(strExpect, strExpected);
    if (m_stOptions.bUpdate) {
        // An equal file is not written again. bFound keeps an empty trace from passing for a file
        // that is not there.
        if (bFound && strExpected == strTrace) {
            fprintf(stderr, "%s%s unchanged\n", runline::kTrace, strExpect.c_str());
            return p_nStatus;
        }
        if (!writeText(strExpect, strTrace))
            return kExitUsage;
        fprintf(stderr, "%s%s %s\n", runline::kTrace, strExpect.c_str(), bFound ? "rewritten" : "written");
        return p_nStatus;
    }
    if (!bFound) {
        fprintf(stderr, "%s%s to compare with (--update-trace writes it)\n", runline::kNoTrace,
                strExpect.c_str());
        return kExitFailed;
    }
    // Compared byte for byte before any line ends are evened out, so a difference in line ends
    // alone still fails the run.
    if (strExpected == strTrace)
        return p_nStatus;
    // Has to be a statement of its own before the print: it may change strExpected, which the diff
    // reads, and the order in which a call's arguments are evaluated is not fixed.
    std::string strNotes = lineEndNotes(strExpected, strTrace, strExpect);
    fprintf(
        stderr, "%s%s (--update-trace rewrites it):\n%s%s", runline::kTraceDiffers, strExpect.c_str(),
        strNotes.c_str(),
        unifiedDiff(vt::textLines(strExpected), vt::textLines(strTrace), strExpect, "this run", kDiffHunks)
            .c_str());
    return kExitFailed;
}

}  // namespace vtsim
