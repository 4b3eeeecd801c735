/*
 * Keeps an ordered record of a device run and renders it as text. Lines, ISP calls and video
 * notifications go into m_vecEntries under m_mutex; before adding its own entry, a reporting
 * method lets syncLocked pull in the calls and file changes since the last pull, which puts causes
 * ahead of the line that follows them. beginDevice opens the pulling and end closes it. Names are
 * looked up only in text(), so calls made before deviceStarted supplied the key catalogue are
 * named as well.
 */
#include "Trace.h"

#include "Digest.h"
#include "Folders.h"
#include "IspCalls.h"
#include "TextParse.h"

namespace vtsim {

namespace {

// The first line of every trace: what kind of text follows.
const char* const kTraceHeader = "vtsim trace 1";
// Where the library keeps its logs: their records begin with the machine's
// time, which no trace may hold.
const char* const kLogFolder = "/mnt/mtd/log/";
// Serves as pattern and as replacement: a letter matches any digit, another character only itself.
const char* const kRecordTime = "YYYY-MM-DD hh:mm:ss";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A log's records with their time stamps put out of the way.
std::string withoutRecordTimes(std::string p_strText)
{
    const std::string strPattern = kRecordTime;
    // Only the start of each line is tried, and the loop ends when fewer than 19 bytes remain.
    // "2026-12-20 19:30:00 boot" becomes "YYYY-MM-DD hh:mm:ss boot"; a time further into a line
    // stays. The replacement is as long as the stamp, so positions and the size reported by
    // fileLine still hold.
    for (size_t nStart = 0; nStart + strPattern.size() <= p_strText.size();) {
        bool bStamp = true;
        for (size_t i = 0; i < strPattern.size() && bStamp; ++i) {
            char c = p_strText[nStart + i];
            bStamp = isalpha(static_cast<unsigned char>(strPattern[i])) ? isDigit(c) : c == strPattern[i];
        }
        if (bStamp)
            p_strText.replace(nStart, strPattern.size(), strPattern);
        size_t nEnd = p_strText.find('\n', nStart);
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return p_strText;
}

std::string fileLine(const FileChange& p_stChange)
{
    if (p_stChange.eKind == FileChange::Removed)
        return "removed " + p_stChange.strPath;
    // The content is read when the change is pulled, not when it happened, so the digest is of the
    // file as it stands by then.
    std::string strBytes = vt::readFile(p_stChange.strPath);
    std::string strLine =
        "file " + p_stChange.strPath + ": " + std::to_string(strBytes.size()) + " bytes, sha256 ";
    // True only for paths that begin with the log folder, since rfind from position 0 can match
    // nowhere else.
    if (p_stChange.strPath.rfind(kLogFolder, 0) == 0)
        return strLine + sha256Hex(withoutRecordTimes(strBytes)) + " of its records without their times";
    return strLine + sha256Hex(strBytes);
}

// Values of up to four words as numbers, a text answer in quotes, a longer
// record as its size and digest.
std::string bytesText(const std::vector<uint8_t>& p_vecBytes, bool p_bText)
{
    // Sixteen bytes are four words and are written out; 20 bytes, or 6, which are no whole words,
    // get the size and the first 16 digits of the digest.
    if (p_bText || (p_vecBytes.size() <= 16 && p_vecBytes.size() % 4 == 0))
        return ispBytesText(p_vecBytes, p_bText);
    std::string strBytes(p_vecBytes.begin(), p_vecBytes.end());
    return std::to_string(p_vecBytes.size()) + " bytes sha256 " + sha256Hex(strBytes).substr(0, 16);
}

}  // namespace

Trace::~Trace() = default;

void Trace::beginDevice()
{
    auto pFiles = std::make_unique<FileWatch>();
    pFiles->watchTree("/mnt");
    pFiles->watchTree("/hd1");
    // The library's merge file; the rest of /tmp is the simulator's and its tools'.
    pFiles->watchFile("/tmp", "merge_style.xml");
    uint64_t nTotal = 0;
    // Only the total is wanted. It becomes m_nSeenCalls, so that calls made before this point stay
    // out of the trace.
    isp_sim::callsAfter(0, 0, &nTotal);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pFiles = std::move(pFiles);
    m_nSeenCalls = nTotal;
    m_bOpen = true;
    m_vecEntries.push_back({Entry::Line, "== init"});
}

void Trace::deviceStarted(const KeyCatalog& p_objKeys, const std::string& p_strDevice)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_objKeys = p_objKeys;
    m_strDevice = p_strDevice;
}

// The prefix tells the kinds of line apart; "== init" and "== end" are written in the same form
// elsewhere.
void Trace::phase(const std::string& p_strName) { event("== " + p_strName); }

void Trace::command(const std::string& p_strText) { event("> " + p_strText); }

void Trace::failed(const std::string& p_strMessage) { event("! " + p_strMessage); }

void Trace::event(const std::string& p_strLine)
{
    // Held over both the pull and the new entry, so no other thread's entry can come between them.
    std::lock_guard<std::mutex> guard(m_mutex);
    // What happened before the line stands before it.
    syncLocked();
    m_vecEntries.push_back({Entry::Line, p_strLine});
}

void Trace::video(int p_nCmd, int p_nValue)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The calls before the notification stand before it.
    syncLocked();
    Entry stEntry{Entry::Video, ""};
    stEntry.nCmd = p_nCmd;
    stEntry.nValue = p_nValue;
    m_vecEntries.push_back(stEntry);
}

void Trace::scheme(int p_nScheme, const LocalTimeRecord& p_stTime, const std::string& p_strBy)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    syncLocked();
    // A repeated report of the current scheme adds no line, though the pull above has been made.
    if (p_nScheme == m_nScheme)
        return;
    m_vecEntries.push_back({Entry::Line, "scheme " + std::to_string(m_nScheme) + " -> " +
                                             std::to_string(p_nScheme) + " at " + formatTime(p_stTime) +
                                             " by " + p_strBy});
    m_nScheme = p_nScheme;
}

void Trace::sync()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    syncLocked();
}

// The caller must hold m_mutex. Methods that hold it call this and not sync(), which would lock
// the same mutex again and hang.
void Trace::syncLocked()
{
    if (!m_bOpen)
        return;
    uint64_t nTotal = 0;
    std::vector<isp_sim::Call> vecCalls = isp_sim::callsAfter(m_nSeenCalls, isp_sim::kCallLogLimit, &nTotal);
    // What the total grew by, less what was returned: 10 seen, a total of 25 and 12 calls returned
    // leave 3 lost. The note goes ahead of the calls that were still there.
    uint64_t nLost = nTotal - m_nSeenCalls - vecCalls.size();
    if (nLost > 0)
        m_vecEntries.push_back(
            {Entry::Line, "(" + std::to_string(nLost) + " ISP calls the log no longer holds)"});
    m_nSeenCalls = nTotal;
    for (const isp_sim::Call& stCall : vecCalls) {
        Entry stEntry{Entry::Call, ""};
        stEntry.stCall = stCall;
        m_vecEntries.push_back(stEntry);
    }
    // Files come after the calls of the same pull, so the order between a call and a file change
    // within one pull is not recorded.
    if (m_pFiles)
        for (const FileChange& stChange : m_pFiles->take())
            m_vecEntries.push_back({Entry::Line, fileLine(stChange)});
}

void Trace::end()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The last pull must come before m_bOpen is cleared, as syncLocked does nothing once it is
    // false. The entries stay for text().
    syncLocked();
    m_vecEntries.push_back({Entry::Line, "== end"});
    m_bOpen = false;
    m_pFiles.reset();
}

std::string Trace::callLine(const isp_sim::Call& p_stCall) const
{
    // An unknown command has an empty name and shows its number alone. A call with no data either
    // way reads "isp", option, number, colon and result.
    std::string strName = ispCommandName(m_objKeys, p_stCall.cmd);
    std::string strLine = std::string("isp ") + ispOptionName(p_stCall.option) + " " +
                          std::to_string(p_stCall.cmd) + (strName.empty() ? "" : " " + strName) + ":";
    bool bText = ispAnswersText(p_stCall.cmd);
    if (!p_stCall.in.empty())
        strLine += " sent " + bytesText(p_stCall.in, false) + ",";
    if (!p_stCall.out.empty())
        strLine += " answer " + bytesText(p_stCall.out, bText) + ",";
    return strLine + " result " + std::to_string(p_stCall.result);
}

std::string Trace::text() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::string strText = std::string(kTraceHeader) + "\n";
    if (!m_strDevice.empty())
        strText += "device " + m_strDevice + "\n";
    for (const Entry& stEntry : m_vecEntries) {
        switch (stEntry.eKind) {
        case Entry::Line: strText += stEntry.strLine; break;
        case Entry::Call: strText += callLine(stEntry.stCall); break;
        case Entry::Video: {
            // Without a catalogue entry the name is left out and the value is formatted under key
            // 0.
            const KeyInfo* pKey = m_objKeys.byIspCmd(static_cast<u32>(stEntry.nCmd));
            strText += "video " + std::to_string(stEntry.nCmd) +
                       (pKey != nullptr ? " " + pKey->strName : "") + ": " +
                       m_objKeys.formatValue(pKey != nullptr ? pKey->nKey : 0, stEntry.nValue);
            break;
        }
        }
        strText += "\n";
    }
    return strText;
}

}  // namespace vtsim
