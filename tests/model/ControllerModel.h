#pragma once
// An executable model of what the sensor controller promises a camera host:
// for every operation, what it returns and what it leaves in each scheme's
// stored values, at the ISP, in the video module's last view, in the
// current scheme and mode, and on the flash. It is written from the
// controller's contract, not from its code, and knows nothing of locks,
// threads or buffers: one operation at a time, between two of which the
// host looks. The ISP, the flash, the clock and the host's video module are
// modelled as far as the controller meets them, faults included.
//
// The contract as the camera application was given it, in short:
// - setParameters applies records in order through their key's handler (a
//   key the table lacks is its own ISP command); in cache mode it skips a
//   value the ISP holds and stores what it applied in the current user
//   scheme (never in the default scheme); a handler's failure returns the
//   negated key and ends the call there;
// - a switch makes a scheme current and applies its array in cache mode;
//   the sensor thread's pass switches to the scheme the clock selects (the
//   lowest enabled user scheme whose window holds the time, else the
//   default scheme) in automatic mode;
// - init rebuilds every scheme file from the factory values when the
//   version file is not 8, creates the missing ones (scheme 0 enabled),
//   reads them, writes the version file and applies the selected scheme;
// - flush checks the current scheme's window (505, 506, 507) and saves it;
//   revert applies the saved file; restore resends a stored value without
//   the cache; a factory reset stops the sensor thread (whose pass in
//   progress ends first), switches to the default scheme, removes the
//   version file and the schemes, and starts again with scheme 0 current;
// - getAllParameters corrects the dynamic parameters of the current scheme
//   in place (a value the ISP does not allow becomes its default).
//
// Where the library departs from that contract by a mend, these are the
// rules it keeps; together they are what the controller promises beyond
// that first contract (the number names the issue and its item):
//
// 11, 12, 18 (always kept):
// - a scheme file shorter than a scheme gives its records over the factory
//   values; one whose keys are not the factory keys in their order, or that
//   is not a regular file, is not read at all (the factory values stand);
// - the "newest" skip compares with what the ISP last accepted for the key,
//   not with any array: a key never sent since a start, refused, or whose
//   handler saw the ISP fail is unknown and is sent again; a one-shot
//   action dropped while busy counts as done; a reset's restart keeps what
//   is known; scheme window keys are newest when the current scheme holds
//   their value;
// - a switch, and init's first pass, apply every key the ISP takes and go
//   on past a refused one; host calls still end at the first refusal;
// - flush returns -1 when the save failed, the old file kept;
//   resetToLastParameters returns false, reverting nothing, when the file
//   is missing or not a whole scheme file of this library; resetParameters
//   returns false when the factory set did not reach the flash;
// - a factory reset removes the version file first;
// - window times are computed without wrapping (hour x 100 + minute in 64
//   bits);
// - a value list with more items than a scheme holds is refused whole with
//   -1; a malformed item ("(5,x)", "(34 ,60)") is skipped;
// - setParamScheme of an index outside the table returns false and
//   switches nothing;
// - the video module hears of values once the operation's locks are
//   released, in key order; a refusal of the wide dynamic range or the
//   image offset becomes the host call's negated key (false for a revert),
//   other refusals are only reported (until 24.1, a KeyVal array applied
//   without the lock tells the module at once, so there a refusal ends the
//   call as a handler's failure does).
//
// 24.2 a factory reset does not stop the sensor thread, whose pass only
//   waits for the reset to end: no pass runs at its start.
// 23.2 skip-stores: in cache mode a skipped value that differs from the
//   current scheme's stored one is stored (no ISP call, no notification).
// 23.6 reset-once: the init inside a factory reset neither warns of the
//   version nor removes the schemes again.
// 24.1 module-sees-isp: once the operations have returned, the module was
//   last told, for every command it hears of, what the ISP holds: a
//   handler's notices are withdrawn when its ISP call fails, and a KeyVal
//   array applied without the lock tells the module at its end, as every
//   operation does. The one exception is the corridor mode as it was given: its
//   handler tells the module the stored mirror recombined with the new
//   corridor mode, which the ISP is never sent.
// 24.3 refusals:
//   a a wide dynamic range or image offset the module refuses in a host
//     call is undone: the ISP is sent the value in force before that record
//     (what the ISP took last for the key, else what the scheme stored),
//     the store keeps its value from before it, and the module hears the
//     ISP's value again; the records after it stay applied;
//   b the wide dynamic range and the image offset tell the module only what
//     the ISP took;
//   c the sensor thread's passes in automatic mode resend, in array order,
//     the keys of the current scheme that the ISP refused, until it takes
//     them (a pass that switches has just sent them; one-shot actions are
//     never resent).
// 24.4 consistency:
//   a flush makes sure the version file holds 8 (writes it first when it
//     is missing or wrong) and fails (-1), saving nothing, when it cannot;
//   b a factory reset ends with a switch to scheme 0, so that the ISP holds
//     what the store says is in force also after a reset that failed (the
//     flash kept the old schemes) or one whose factory values the ISP
//     refused on the way;
//   c when scheme 0 can be neither read nor created at a start, flush fails
//     (-1) while the default scheme is current.
// 25 what the check found, and one rule beside it, mended:
// first-refusal: when the module refuses two result-bearing keys of one
//   host call, the call returns the first one's negated key, as a host
//   call returns its first failure.
// scheme0-saved: once scheme 0 is saved again, flush of the default
//   scheme gives 0 again: a start would find scheme 0 now, and the default
//   scheme is in force as on any camera whose windows leave the time out
//   (24.4c's -1 says that nothing set can be saved while there is no user
//   scheme to save).
// pairs: a record the ISP takes for a pair of keys (the day/night
//   thresholds, the four switching times) carries the stored partners: a
//   partner the ISP was last sent another value for is unknown after it,
//   so that a later set of that value, which the ISP no longer holds, is
//   sent and not skipped. Nothing else is learnt from the record: each
//   partner's own record still goes out (a switch, the first start).
// one-shot: the passes' resend (24.3c) repairs only what the store holds
//   in force and the ISP refused: a key refused by a switch or by a pass,
//   or a host's value stored although the ISP refused it; any value the
//   ISP then takes ends it. Not a host call's record that failed and was
//   not stored, not a value sent without the cache, and never a one-shot
//   action (a lens move, a focus run, the frame rate): resending its
//   stored value would replay an action nobody asked for again.
// isp-refusal: a wide dynamic range or an image offset the ISP refuses is
//   the handler's failure (the module's result is its result only where
//   the module was asked, which 24.3b leaves to what the ISP took): a host
//   call returns the negated key and stores nothing of it, so the store
//   never holds a value the ISP refused; a switch goes on past it and the
//   passes send it again.
//
// ModelRules turns each numbered rule off, for running the check against a
// tree that lacks the mend.

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ModelWorld.h"
#include "Observation.h"
#include "Step.h"

namespace model {

struct ModelRules {
    bool bSkipStores = true;  // 23.2
    bool bResetOnce = true;  // 23.6
    bool bModuleSeesIsp = true;  // 24.1
    bool bUndoRefused = true;  // 24.3a
    bool bTellTaken = true;  // 24.3b
    bool bPassesResend = true;  // 24.3c
    bool bFlushVersion = true;  // 24.4a
    bool bResetAppliesScheme0 = true;  // 24.4b: a reset ends with a switch to scheme 0
    bool bNoScheme0Flush = true;  // 24.4c
    bool bPairs = true;
    bool bFirstRefusal = true;
    bool bOneShotStays = true;
    bool bScheme0Saved = true;
    bool bIspRefusalFails = true;
    bool bResetKeepsThread = true;  // 24.2

    // "23.2,24.1": those rules off ("24.3" is 24.3a, b and c); false for a
    // name it does not know.
    bool turnOff(const std::string& p_strNames, std::string& p_strUnknown);
    // The rules that are off, as such a list.
    std::string offList() const;
};

class ControllerModel {
public:
    ControllerModel(const World& p_stWorld, const ModelRules& p_stRules);

    // The first start of a freshly seeded device: no scheme or version file.
    void start();
    void apply(const Step& p_stStep);
    Observation observe() const;

    // Counts the paths of the contract the sessions reach, by name, into
    // p_pCounts (none when null): what --stats shows.
    void countPaths(std::map<std::string, long>* p_pCounts) { m_pPaths = p_pCounts; }

    // What the generator needs to make only steps a script can run.
    bool filePresent(int p_nScheme) const;  // -1: the version file
    u32 fileRecords(int p_nScheme) const;
    FlashFault flash() const { return m_eFlash; }
    int currentScheme() const { return m_nCur; }

private:
    struct Notice {
        u32 nCmd;
        int32_t nValue;
        bool bResult;  // the module's refusal is the operation's
        // A host's record the module may refuse: what undoes it, read
        // before the record was applied.
        bool bUndo = false;
        int nPos = -1;
        u32 nIspBefore = 0;  // what the ISP took last for the key, else what the scheme stored
        bool bStored = false;  // the record was stored, and the store gets nStoreBefore back
        u32 nStoreBefore = 0;
    };
    // Flags of an application: what the handlers and the one-shot actions see.
    enum : unsigned { kIniting = 1, kSwitching = 2, kReverting = 4, kResetting = 8 };
    struct Apply {
        bool bCache = true;
        bool bGoOn = false;  // a switch: past a refused key
        bool bAtOnce = false;  // the module told at once (an array without the lock)
        unsigned nFlags = 0;
    };
    struct Outcome {
        int nResult = 0;
        std::vector<Notice> notices;
    };

    // The ISP's answer to a set, and its effect.
    int ispSet(u32 p_nCmd, const std::vector<u32>& p_vecWords);
    u32 stored(u32 p_nKey) const;
    void taken(size_t p_nPos, u32 p_nValue);
    void noteCarried(u32 p_nKey, u32 p_nValue);
    Outcome applyRecords(const std::vector<KeyVal>& p_vecRecords, const Apply& p_stApply);
    int handle(const KeyRow& p_stRow, u32 p_nValue, const Apply& p_stApply, Outcome& p_stOut,
               bool& p_bIspFailed);
    void tell(u32 p_nCmd, int32_t p_nValue);
    int withdrawnIfRefused(int p_nIsp, size_t p_nMark, Outcome& p_stOut) const;
    // Delivers the notices of an operation; the first refused result-bearing
    // command, 0 when none.
    u32 deliver(const std::vector<Notice>& p_vecNotices);
    // A host call's application with its delivery and the 24.3 undo; the result.
    int hostApply(const std::vector<KeyVal>& p_vecRecords, const Apply& p_stApply);
    void switchTo(int p_nScheme, unsigned p_nFlags);
    int judge() const;
    // A pass of the sensor thread; the stepped clock moves on first unless
    // the pass is the one a stop of the thread lets end.
    void pass(bool p_bClockMoves);
    void init(bool p_bInReset);
    void removeSchemes();
    bool writeFile(int p_nScheme, const std::vector<u32>& p_vecValues);
    bool writeVersion();
    bool versionValid() const;
    // The records a scheme file gives: whole or short, or none when foreign.
    std::optional<std::vector<KeyVal>> readable(int p_nScheme) const;
    std::string flush();
    std::string revert();
    std::string reset();
    std::string getAll();
    std::string setText(const std::string& p_strText, bool p_bCache);
    void powerCut();
    void tamper(const Step& p_stStep);
    void reached(const char* p_pszPath)
    {
        if (m_pPaths != nullptr)
            ++(*m_pPaths)[p_pszPath];
    }

    const World& m_stWorld;
    ModelRules m_stRules;

    std::vector<std::vector<u32>> m_vecStore;  // [scheme][position]
    int m_nCur = -1;
    int m_nMode = 1;
    // What the ISP last took for each key of the schemes; none: unknown.
    std::vector<std::optional<u32>> m_vecSent;
    // The keys whose value in force the ISP refused, which the passes send again.
    std::vector<bool> m_vecOwed;
    std::map<u32, int32_t> m_mapIsp;
    std::deque<std::pair<u32, int>> m_queIspOnce;  // refusals of a set, in order
    std::map<u32, int> m_mapIspAlways;
    std::map<u32, int> m_mapVideoRefusals;
    std::map<u32, int32_t> m_mapTold;  // what the module was last told, by command
    std::vector<std::optional<std::string>> m_vecFiles;  // the scheme files' bytes, then the version file's
    FlashFault m_eFlash = FlashFault::None;
    bool m_bScheme0Unusable = false;
    long long m_nTimeOfDay = 0;  // device seconds since midnight
    long long m_nStepSeconds = 1;  // what a pass adds
    int m_nWarnings = 0;  // version warnings in the error log during the step
    std::string m_strResult;
    std::map<std::string, long>* m_pPaths = nullptr;
};

}  // namespace model
