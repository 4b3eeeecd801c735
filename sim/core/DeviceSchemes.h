#pragma once
// The schemes and the mode as a front end works them: switching, the
// mode, saving, reverting and the factory reset, each checked against what
// the flash holds afterwards; and looking without touching the ISP: the
// current scheme's values, the saved files, the keys not saved yet and the
// windows the clock goes by. Requests that are wrong throw SimError with a
// one-line message, a window a key may not take its kind ValueRefused.

#include <atomic>
#include <string>
#include <vector>

#include "DeviceCore.h"
#include "DeviceParameters.h"
#include "SchemeDay.h"

namespace vtsim {

// A user scheme as its file holds it, for the schemes table and the page.
struct SchemeSummary {
    int nScheme = 0;
    std::string strFile;
    std::string strProblem;  // why the file gives no window ("no file", "empty", ...); empty when it does
    SchemeWindow stSaved;  // the file's window, when strProblem is empty
    bool bCurrent = false;
    bool bUnsaved = false;  // the current scheme in memory differs from its file
};

// Operands of diff: a saved scheme, the current scheme in memory, or the
// factory values of the adapted style.
struct SchemeSource {
    enum Kind { Saved, Current, Factory } eKind = Current;
    int nScheme = 0;
};

class DeviceSchemes {
public:
    DeviceSchemes(DeviceCore& p_objCore, DeviceParameters& p_objParameters)
        : m_objCore(p_objCore), m_objParameters(p_objParameters)
    {
    }

    void setScheme(int p_nScheme);
    void setMode(int p_nMode);

    // flush: the file written, empty for the default scheme, which has none.
    // Throws for a refused window, a save that failed, and a file that,
    // read back, does not hold the scheme's values.
    std::string flush();
    // Throws when nothing was reverted (the file missing, damaged, or of
    // other keys), the ISP refused a value, or the scheme, read back before
    // anyone could change it again, does not hold what its file holds.
    void revert();
    // Throws when the factory set did not reach the flash whole, or the
    // current scheme does not hold what its file holds once it did.
    void reset();
    // True while a factory reset runs: the library answers nothing until
    // it is over, so front ends answer from what they last read.
    bool resetting() const { return m_bResetting; }
    std::vector<KeyVal> records(const SchemeSource& p_stSource);
    // Looking without touching the ISP: the current scheme's values as the
    // library stores them (no correction pass), with the scheme they are
    // of; the keys where it differs from its saved file (none for the
    // default scheme, every key when the file holds no whole scheme); the
    // user schemes' files; and the windows the clock goes by (the current
    // scheme's from memory, the others' as saved).
    std::vector<KeyVal> currentRecords(int& p_nScheme);
    std::vector<u32> unsavedKeys();
    std::vector<SchemeSummary> schemeSummaries();
    // The windows the clock goes by, from memory as the library holds them:
    // the current scheme's, and another's as it was when it was current
    // last (a window set then and not saved counts); a scheme not current
    // since the start or the last reset, as its file holds it.
    DayPlan dayPlan(const std::vector<SchemeSummary>& p_vecSchemes);
    // Whether dayPlan has scheme p_nScheme's window from memory.
    bool windowFromMemory(int p_nScheme);

    // The current scheme's time window set as one change (p_bCheckOnly:
    // only judged). Throws ValueRefused for a value a key may not take or
    // a window flush would refuse (505, 506, 507), SimError when the current
    // scheme is the factory default, which has no window, or when in
    // automatic mode the clock would at once leave the scheme with it.
    void setWindow(const SchemeWindow& p_stWindow, bool p_bCheckOnly);

private:
    // Throws SimError unless the current scheme holds what its file holds:
    // p_strDone says what was done. The caller holds m_valueMutex.
    void holdsItsFile(const std::string& p_strDone);

    DeviceCore& m_objCore;
    DeviceParameters& m_objParameters;
    std::atomic<bool> m_bResetting{false};
};

}  // namespace vtsim
