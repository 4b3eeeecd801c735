// The simulated ISP adjustment library: a model of the current value of
// every command, with the dynamic ranges, initial values and version text
// of a sensor profile, a log of every call and injectable failures.

#include "IspSim.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "IspProfile.h"
#include "ia_ioctrl.h"

namespace isp_sim {

#include "DefaultProfile.inc"

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = -1;

struct Fault {
    int32_t cmd;
    uint32_t option;
    int result;
};

// State behind ia_ioctrl and the control functions. profile is the loaded description; values and
// status are working copies that calls change and resetLocked restores.
struct Model {
    std::mutex lock;  // guards everything below; taken by every entry point
    bool loaded = false;
    Profile profile;
    std::map<int32_t, int32_t> values;
    std::map<int32_t, int32_t> status;
    std::deque<Call> log;
    uint64_t calls = 0;  // calls made so far; the last of them is at the back of log
    std::deque<Fault> once;
    std::vector<Fault> always;
};

// Never destroyed: a sensor thread or a static object of the host may
// still call ia_ioctrl while the process runs its exit handlers.
Model& model()
{
    static Model* m = new Model;
    return *m;
}

// Restores the profile's starting state and drops log and faults; the lock must be held. calls is
// left alone, so a total handed out by callsAfter stays usable after a reset.
void resetLocked(Model& m)
{
    m.values = m.profile.initial;
    m.status = m.profile.status;
    m.log.clear();
    m.once.clear();
    m.always.clear();
}

// A folder opens as a stream that reads as an empty, valid profile: only
// a regular file is read.
bool readText(const std::string& path, std::string& text)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The profile named by ISP_SIM_PROFILE; false, with one line naming the
// fault, when it cannot be used.
bool loadEnvProfile(Profile& profile)
{
    const char* path = getenv("ISP_SIM_PROFILE");
    if (!path)
        return false;
    std::string text, error;
    if (!readText(path, text)) {
        fprintf(stderr, "isp_sim: cannot read ISP_SIM_PROFILE %s, using the built-in profile\n", path);
        return false;
    }
    if (!parseProfile(text, profile, error)) {
        fprintf(stderr, "isp_sim: ISP_SIM_PROFILE %s: %s, using the built-in profile\n", path, error.c_str());
        return false;
    }
    return true;
}

// The first use of the model picks its profile.
void ensureLoaded(Model& m)
{
    if (m.loaded)
        return;
    // Set first, as the choice is made once: a bad environment profile is not tried again.
    // parseProfile changes m.profile only on success, so the built-in text then fills an untouched
    // Profile.
    m.loaded = true;
    std::string error;
    if (!loadEnvProfile(m.profile))
        parseProfile(defaultProfileText(), m.profile, error);
    resetLocked(m);
}

bool matches(const Fault& f, int32_t cmd, uint32_t option)
{
    return f.cmd == cmd && (f.option == kAnyOption || f.option == option);
}

bool takeFault(Model& m, int32_t cmd, uint32_t option, int& result)
{
    // One-time faults go before permanent ones, oldest first, and each is used up by its first
    // match. Two one-time faults and one permanent for the same call give the two results in
    // order, then the permanent one from the third call on.
    for (auto it = m.once.begin(); it != m.once.end(); ++it) {
        if (matches(*it, cmd, option)) {
            result = it->result;
            m.once.erase(it);
            return true;
        }
    }
    for (const auto& f : m.always) {
        if (matches(f, cmd, option)) {
            result = f.result;
            return true;
        }
    }
    return false;
}

const DynamicRange* rangeOf(const Model& m, int32_t cmd)
{
    for (const auto& r : m.profile.dynamic)
        if (r.cmd == cmd)
            return &r;
    return nullptr;
}

int32_t valueOf(const Model& m, int32_t cmd)
{
    // find is used so that a lookup adds no entry; a command never given a value reads as 0.
    auto it = m.values.find(cmd);
    return it == m.values.end() ? 0 : it->second;
}

// Commands whose SET carries a record instead of one value: the record's
// words belong to consecutive commands from the first one.
void recordOf(int32_t cmd, int32_t& first, size_t& words)
{
    // By default a command stands for itself in one word. A SET of 151 instead starts at 149, so
    // its first word belongs to 149, not to 151.
    first = cmd;
    words = 1;
    if (cmd == 145 || cmd == 146) {
        first = 145;
        words = sizeof(dn_thr_st) / 4;
    } else if (cmd >= 149 && cmd <= 152) {
        first = 149;
        words = sizeof(dn_time_st) / 4;
    }
}

std::vector<uint8_t> bytesAt(const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
}

void putWord(std::vector<uint8_t>& out, size_t i, int32_t v)
{
    // Least significant byte first, whatever the host: 0x01020304 is stored as 04 03 02 01. The
    // caller must have sized out for word i.
    uint32_t u = static_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b)
        out[i * 4 + b] = static_cast<uint8_t>(u >> (8 * b));
}

uint32_t wordOf(const std::vector<uint8_t>& bytes, size_t i)
{
    // A missing word reads as 0, which covers calls logged without input or output.
    if (bytes.size() < (i + 1) * 4)
        return 0;
    uint32_t u = 0;
    for (int b = 0; b < 4; ++b)
        u |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
    return u;
}

int doSet(Model& m, Call& call)
{
    if (call.cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET)
        return kFailure;
    int32_t first;
    size_t words;
    recordOf(call.cmd, first, words);
    // call.in holds exactly these words, as inputSize uses the same recordOf. Values are stored as
    // given, without a check against the dynamic range.
    for (size_t i = 0; i < words; ++i)
        m.values[first + static_cast<int32_t>(i)] = static_cast<int32_t>(wordOf(call.in, i));
    return kSuccess;
}

void getCmdList(const Model& m, std::vector<uint8_t>& out)
{
    out.assign(sizeof(ia_dynamic_params_cmds_st), 0);
    const auto& dyn = m.profile.dynamic;
    // The count can be overridden by the profile, but the entries still come from the real list.
    int32_t cnt =
        m.profile.hasReportedCmdCount ? m.profile.reportedCmdCount : static_cast<int32_t>(dyn.size());
    putWord(out, 0, cnt);
    for (size_t i = 0; i < dyn.size() && i < IA_DYNAMIC_CMDS_MAX; ++i)
        putWord(out, 1 + i, dyn[i].cmd);
}

void getVersionText(const Model& m, std::vector<uint8_t>& out)
{
    out.assign(IA_VERSION_TEXT_SIZE, 0);
    const std::string& text = m.profile.version;
    if (m.profile.versionUnterminated) {
        // The text over and over, to the last byte of the buffer.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(text.empty() ? 'x' : text[i % text.size()]);
        return;
    }
    size_t n = std::min(text.size(), out.size() - 1);
    memcpy(out.data(), text.data(), n);
}

int doGet(const Model& m, Call& call)
{
    if (call.cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET) {
        getCmdList(m, call.out);
        return kSuccess;
    }
    if (call.cmd == IA_CMD_VERSION_INFO) {
        getVersionText(m, call.out);
        return kSuccess;
    }
    // One 32-bit value for every command, the record commands too: callers
    // read them into a single value (a host's getParameter of 151, say).
    call.out.assign(4, 0);
    putWord(call.out, 0, valueOf(m, call.cmd));
    return kSuccess;
}

int doRange(const Model& m, Call& call)
{
    const DynamicRange* r = rangeOf(m, call.cmd);
    if (!r)
        return kFailure;
    call.out.assign(sizeof(ia_dynamic_params_attr_st), 0);
    // Words 0, 1 and 4 hold command, default and count, with the items from word 5; words 2 and 3
    // stay 0. The parser's limit of 64 items bounds the loop.
    putWord(call.out, 0, call.cmd);
    putWord(call.out, 1, r->dft);
    int32_t cnt = r->hasReportedCount ? r->reportedCount : static_cast<int32_t>(r->items.size());
    putWord(call.out, 4, cnt);
    for (size_t i = 0; i < r->items.size(); ++i)
        putWord(call.out, 5 + i, r->items[i]);
    return kSuccess;
}

// A value the sensor does not allow becomes the sensor's default.
int doCorrect(const Model& m, Call& call)
{
    // With items 1, 2, 5 and default 2, a 4 comes back as 2 and a 5 as 5. A command without a
    // range keeps any value. The model's current value is not touched.
    int32_t v = static_cast<int32_t>(wordOf(call.in, 0));
    const DynamicRange* r = rangeOf(m, call.cmd);
    if (r) {
        bool allowed = false;
        for (int32_t item : r->items)
            allowed = allowed || item == v;
        if (!allowed)
            v = r->dft;
    }
    call.out.assign(4, 0);
    putWord(call.out, 0, v);
    return kSuccess;
}

int doStatus(const Model& m, Call& call)
{
    auto it = m.status.find(call.cmd);
    call.out.assign(4, 0);
    putWord(call.out, 0, it == m.status.end() ? 0 : it->second);
    return kSuccess;
}

// How many bytes the ISP reads from data before acting.
size_t inputSize(int32_t cmd, uint32_t option)
{
    // Options that only return data read nothing, so the caller's buffer may start uninitialised.
    // For SET the size follows recordOf: a record command reads the whole record even when called
    // with a later command of it.
    if (option == IA_CMD_OPT_CORRECT_PARAM)
        return 4;
    if (option != IA_CMD_OPT_SET || cmd == IA_CMD_DYNAMIC_PARAMS_CMDS_GET)
        return 0;
    int32_t first;
    size_t words;
    recordOf(cmd, first, words);
    return words * 4;
}

int dispatch(Model& m, Call& call)
{
    switch (call.option) {
    case IA_CMD_OPT_SET: return doSet(m, call);
    case IA_CMD_OPT_GET: return doGet(m, call);
    case IA_CMD_OPT_GET_PARAM_RNAGE: return doRange(m, call);
    case IA_CMD_OPT_CORRECT_PARAM: return doCorrect(m, call);
    case IA_CMD_OPT_GET_EXEC_STATUS: return doStatus(m, call);
    default: return kFailure;
    }
}

void logCall(Model& m, Call&& call)
{
    // The oldest call is dropped at the limit, while calls keeps counting, so callsAfter can tell
    // how many were made.
    if (m.log.size() >= kCallLogLimit)
        m.log.pop_front();
    m.log.push_back(std::move(call));
    ++m.calls;
}

bool loadText(const std::string& text, std::string* error)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    // Parsed into a local first, so faulty text leaves the loaded profile, values and log as they
    // were.
    Profile p;
    std::string fault;
    if (!parseProfile(text, p, fault)) {
        if (error)
            *error = fault;
        return false;
    }
    // Marks the model loaded, so ISP_SIM_PROFILE is not consulted later.
    m.loaded = true;
    m.profile = p;
    resetLocked(m);
    return true;
}

}  // namespace

uint32_t Call::inWord(size_t i) const { return wordOf(in, i); }
uint32_t Call::outWord(size_t i) const { return wordOf(out, i); }

const char* defaultProfileText() { return kDefaultProfile; }

bool loadProfileText(const std::string& text, std::string* error) { return loadText(text, error); }

bool loadProfile(const std::string& path, std::string* error)
{
    std::string text;
    if (!readText(path, text)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    return loadText(text, error);
}

void loadDefaultProfile() { loadText(defaultProfileText(), nullptr); }

void reset()
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    ensureLoaded(m);
    resetLocked(m);
}

std::vector<Call> callLog()
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    return std::vector<Call>(m.log.begin(), m.log.end());
}

std::vector<Call> callsAfter(uint64_t seen, size_t limit, uint64_t* total)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    if (total)
        *total = m.calls;
    // With 10 calls made, seen 7 and limit 2, fresh is 3 and the last 2 calls are returned. The
    // log size also caps the count, as old entries may have been dropped or cleared. A seen above
    // the total gives none.
    uint64_t fresh = m.calls > seen ? m.calls - seen : 0;
    size_t count = static_cast<size_t>(std::min<uint64_t>({fresh, m.log.size(), limit}));
    return std::vector<Call>(m.log.end() - static_cast<std::ptrdiff_t>(count), m.log.end());
}

void clearCallLog()
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    // calls is kept, so totals held by users of callsAfter stay valid.
    m.log.clear();
}

void failOnce(int32_t cmd, uint32_t option, int result)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    // Loading must come first: done later, by the next ia_ioctrl, its reset would wipe the new
    // fault.
    ensureLoaded(m);
    m.once.push_back({cmd, option, result});
}

void failAlways(int32_t cmd, uint32_t option, int result)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    ensureLoaded(m);
    m.always.push_back({cmd, option, result});
}

void clearFaults()
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    m.once.clear();
    m.always.clear();
}

void setValue(int32_t cmd, int32_t value)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    // Loaded before the store, as a later first load would replace values with the profile's.
    ensureLoaded(m);
    m.values[cmd] = value;
}

int32_t value(int32_t cmd)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    ensureLoaded(m);
    return valueOf(m, cmd);
}

void setExecStatus(int32_t cmd, int32_t status)
{
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    ensureLoaded(m);
    m.status[cmd] = status;
}

}  // namespace isp_sim

extern "C" int ia_ioctrl(ia_cmd_e cmd, uint32_t option, void* data)
{
    using namespace isp_sim;
    Model& m = model();
    std::lock_guard<std::mutex> guard(m.lock);
    ensureLoaded(m);

    // Starts as a failure, so a call without data is logged that way; it also uses up no one-time
    // fault.
    Call call{static_cast<int32_t>(cmd), option, {}, {}, kFailure};
    if (!data) {
        logCall(m, std::move(call));
        return kFailure;
    }
    // Input is copied before anything is written, since the result goes back into the same buffer.
    // data must hold at least inputSize bytes.
    call.in = bytesAt(data, inputSize(call.cmd, option));
    int injected;
    if (takeFault(m, call.cmd, option, injected)) {
        call.result = injected;
    } else {
        call.result = dispatch(m, call);
        if (call.result != kSuccess)
            call.out.clear();
        // The caller's buffer must hold the whole output: 4 bytes for a plain GET, a full
        // structure for a range or the command list.
        if (!call.out.empty())
            memcpy(data, call.out.data(), call.out.size());
    }
    int result = call.result;
    logCall(m, std::move(call));
    return result;
}
