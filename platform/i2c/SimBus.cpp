// The bus behind the interposed calls: descriptors, slave selection, fault
// injection, the simulated clock, the transfer log and the register image.
// Its own file work uses raw system calls, so that it never re-enters the
// interposed functions.

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "I2cSim.h"
#include "SimHooks.h"

namespace i2csim {

namespace {

constexpr const char* kBusPath = "/dev/i2c-2";

// The selected address belongs to the descriptor, so two opens can select different slaves. The
// chip's register pointer is shared by them all.
struct BusFd {
    int nFd;
    int nAddress;  // 0 until a slave is selected
};

// The one bus of the process. The mutex is not recursive: helpers that take a Bus& expect it to be
// held and must not call the hooks or the public functions, which lock it themselves.
struct Bus {
    std::mutex mutex;  // guards everything below; every hook takes it
    bool bConfigured = false;
    Config config;
    Rx8010Model chip;
    std::vector<BusFd> fds;
    long nTransfers = 0;
    std::vector<std::string> events;
};

// Never destroyed: hooks may still run while the process exits.
Bus& bus()
{
    static Bus* s_pBus = new Bus;
    return *s_pBus;
}

int rawOpen(const char* p_pPath, int p_nFlags)
{
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, p_pPath, p_nFlags | O_CLOEXEC, 0644));
}

// Carries on after a short write. An error ends it silently, so a log or image that cannot be
// written never disturbs the call being simulated.
void rawWriteAll(int p_nFd, const void* p_pData, size_t p_nSize)
{
    const char* p = static_cast<const char*>(p_pData);
    while (p_nSize > 0) {
        long n = syscall(SYS_write, p_nFd, p, p_nSize);
        if (n <= 0)
            return;
        p += n;
        p_nSize -= static_cast<size_t>(n);
    }
}

// The event is kept in memory even when the log cannot be opened. The log is opened and closed for
// every line, so no descriptor stays behind in the process. These system calls may change errno,
// which is why the hooks set errno only after recording.
void record(Bus& p_bus, const std::string& p_line)
{
    p_bus.events.push_back(p_line);
    if (p_bus.config.strLogPath.empty())
        return;
    int fd = rawOpen(p_bus.config.strLogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0)
        return;
    std::string line = p_line + "\n";
    rawWriteAll(fd, line.data(), line.size());
    syscall(SYS_close, fd);
}

void saveImage(Bus& p_bus)
{
    if (p_bus.config.strImagePath.empty())
        return;
    // Truncated each time, so the file holds the registers as they were at the latest save.
    int fd = rawOpen(p_bus.config.strImagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return;
    rawWriteAll(fd, p_bus.chip.registers().data(), p_bus.chip.registers().size());
    syscall(SYS_close, fd);
}

std::string hexBytes(const uint8_t* p_pBytes, size_t p_nCount)
{
    std::string text;
    // Room for a blank, two digits and the terminator. The leading blank separates the bytes from
    // the descriptor number before them.
    char byte[4];
    for (size_t i = 0; i < p_nCount; ++i) {
        snprintf(byte, sizeof byte, " %02x", p_pBytes[i]);
        text += byte;
    }
    return text;
}

// Entries take effect as they are read, so a failure leaves the earlier ones set. An empty text is
// valid and changes nothing. "1e=02,17=ff" sets 0x1E to 0x02 and 0x17 to 0xFF, bypassing the rules
// for bus writes.
bool parseRegs(const std::string& p_text, Rx8010Model* p_pChip)
{
    const char* p = p_text.c_str();
    while (*p) {
        char* end = nullptr;
        unsigned long reg = strtoul(p, &end, 16);
        if (end == p || *end != '=' || reg > 0xFF)
            return false;
        p = end + 1;
        unsigned long value = strtoul(p, &end, 16);
        if (end == p || value > 0xFF || (*end && *end != ','))
            return false;
        p_pChip->setRegister(static_cast<uint8_t>(reg), static_cast<uint8_t>(value));
        p = *end ? end + 1 : end;
    }
    return true;
}

// "10,1e": registers in hex that take no write.
bool parseFixedRegs(const std::string& p_text, Rx8010Model* p_pChip)
{
    const char* p = p_text.c_str();
    while (*p) {
        char* end = nullptr;
        unsigned long reg = strtoul(p, &end, 16);
        if (end == p || reg > 0xFF || (*end && *end != ','))
            return false;
        p_pChip->setTakesNoWrite(static_cast<uint8_t>(reg), true);
        p = *end ? end + 1 : end;
    }
    return true;
}

bool parseLongList(const char* p_pText, std::vector<long>* p_pOut)
{
    const char* p = p_pText;
    while (*p) {
        char* end = nullptr;
        long value = strtol(p, &end, 10);
        if (end == p || (*end && *end != ','))
            return false;
        p_pOut->push_back(value);
        p = *end ? end + 1 : end;
    }
    return true;
}

// Unset and empty both give the default.
long envLong(const char* p_pName, long p_nDefault)
{
    const char* text = getenv(p_pName);
    return text && *text ? strtol(text, nullptr, 10) : p_nDefault;
}

std::string envText(const char* p_pName)
{
    const char* text = getenv(p_pName);
    return text ? text : "";
}

// Starts from a new chip and forgets the open descriptors, which then no longer count as the
// bus's. The order matters: raw registers come after the time and the VLF flag, so an entry for 1e
// or a time register overrides them.
bool applyConfig(Bus& p_bus, const Config& p_config)
{
    p_bus.config = p_config;
    p_bus.chip = Rx8010Model();
    p_bus.fds.clear();
    p_bus.nTransfers = 0;
    p_bus.events.clear();
    bool ok = true;
    if (!p_config.strTime.empty()) {
        ChipTime t{};
        ok = parseChipTime(p_config.strTime, &t) && ok;
        if (ok)
            p_bus.chip.setTime(t);
    }
    // Set directly, since a bus write can never turn VLF on.
    if (p_config.strVlf == "set" || p_config.strVlf == "stuck")
        p_bus.chip.setRegister(kRegFlag, p_bus.chip.registers()[kRegFlag] | kFlagVlf);
    else if (!p_config.strVlf.empty())
        ok = false;
    p_bus.chip.setVlfStuck(p_config.strVlf == "stuck");
    // The parser stands left of && so that it runs even when an earlier field has failed.
    ok = parseRegs(p_config.strRegs, &p_bus.chip) && ok;
    ok = parseFixedRegs(p_config.strFixedRegs, &p_bus.chip) && ok;
    // Set on failure too, so the environment is not read again at the next call.
    p_bus.bConfigured = true;
    return ok;
}

// Called with the bus lock held by every hook.
Bus& configured(Bus& p_bus)
{
    // A reset() before the first use therefore keeps the environment out. Unlike reset(), a
    // malformed setting here does not bring back the defaults: the fields that did parse stay in
    // force.
    if (!p_bus.bConfigured) {
        Config config = configFromEnvironment();
        if (!applyConfig(p_bus, config))
            fprintf(stderr, "i2c_sim: ignoring a malformed I2C_SIM_ setting\n");
    }
    return p_bus;
}

// The pointer goes into the vector, so it holds only until an entry is added or removed. Callers
// use it under the lock.
BusFd* findFd(Bus& p_bus, int p_nFd)
{
    for (BusFd& entry : p_bus.fds)
        if (entry.nFd == p_nFd)
            return &entry;
    return nullptr;
}

bool scheduledTick(const Config& p_config, long p_nTransfer)
{
    // With nTickEvery 2 the second passes before transfers 3, 5, 7 and so on. The test for > 1 is
    // needed because 0 % 2 is 0 and would tick before the first.
    if (p_config.nTickEvery > 0 && p_nTransfer > 1 && (p_nTransfer - 1) % p_config.nTickEvery == 0)
        return true;
    return std::find(p_config.tickAt.begin(), p_config.tickAt.end(), p_nTransfer) != p_config.tickAt.end();
}

// Counts the transfer, lets the simulated second pass when it is due and
// returns the error the transfer meets, 0 when it goes through.
int beginTransfer(Bus& p_bus, const BusFd& p_fd, bool p_bRead)
{
    // Reads and writes share this count, and failed transfers are counted too.
    long n = ++p_bus.nTransfers;
    // The tick comes before the data moves, so a read that is due for one already sees the new
    // second. While STOP is set no tick is logged.
    if (scheduledTick(p_bus.config, n) && p_bus.chip.tick())
        record(p_bus, "tick " + formatChipTime(p_bus.chip.time()));
    long failAfter = p_bRead ? p_bus.config.nFailReadAfter : p_bus.config.nFailWriteAfter;
    // With a limit of 2, transfers 1 and 2 go through and a third fails. 0 fails from the first
    // on, a negative limit never. EIO wins over a wrong address.
    if (failAfter >= 0 && n > failAfter)
        return EIO;
    // No device answers at any other address.
    if (p_fd.nAddress != kRx8010Address)
        return ENXIO;
    return 0;
}

std::string fdText(int p_nFd) { return std::to_string(p_nFd); }

// Runs when the process exits or the library is unloaded, and so covers a process that never
// closes the bus. An unconfigured bus was not used, and leaves the image file alone.
void atExit() __attribute__((destructor));
void atExit()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.bConfigured)
        saveImage(b);
}

}  // namespace

// Reads the environment anew at each call. Apart from the tick list, the texts are only copied
// here and are parsed by applyConfig().
Config configFromEnvironment()
{
    Config config;
    config.bMissing = envLong("I2C_SIM_MISSING", 0) != 0;
    config.strTime = envText("I2C_SIM_TIME");
    config.strRegs = envText("I2C_SIM_REGS");
    config.strVlf = envText("I2C_SIM_VLF");
    config.strFixedRegs = envText("I2C_SIM_FIXED_REGS");
    config.nTickEvery = envLong("I2C_SIM_TICK_EVERY", 0);
    if (!parseLongList(envText("I2C_SIM_TICK_AT").c_str(), &config.tickAt))
        fprintf(stderr, "i2c_sim: ignoring a malformed I2C_SIM_TICK_AT\n");
    config.nFailReadAfter = envLong("I2C_SIM_FAIL_READ_AFTER", -1);
    config.nFailWriteAfter = envLong("I2C_SIM_FAIL_WRITE_AFTER", -1);
    config.nSetTimeErrno = static_cast<int>(envLong("I2C_SIM_SETTIME_ERRNO", 0));
    config.strLogPath = envText("I2C_SIM_LOG");
    config.strImagePath = envText("I2C_SIM_IMAGE");
    return config;
}

bool reset(const Config& p_config)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (applyConfig(b, p_config))
        return true;
    // Replaces what the failed attempt had half applied. An empty configuration always parses, so
    // the result needs no check.
    applyConfig(b, Config());
    return false;
}

std::vector<std::string> events()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The copy is made before the lock is released. Asking for events does not configure the bus.
    return b.events;
}

RegisterImage registers()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Configures first, so a query before any transfer already shows the chip the environment
    // describes.
    return configured(b).chip.registers();
}

ChipTime chipTime()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return configured(b).chip.time();
}

long transferCount()
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.nTransfers;
}

}  // namespace i2csim

using namespace i2csim;

// Compares the exact text, so another spelling of the same path goes on to the real call. Null is
// never the bus.
extern "C" int i2csimIsBusPath(const char* p_pPath) { return p_pPath && strcmp(p_pPath, kBusPath) == 0; }

extern "C" int i2csimOpenTakesMode(int p_nFlags)
{
    // O_TMPFILE consists of several bits and shares one with O_DIRECTORY, so all of them must be
    // present. A mode may be fetched from the variable arguments only when the caller passed one.
    return (p_nFlags & O_CREAT) || (p_nFlags & O_TMPFILE) == O_TMPFILE;
}

extern "C" int i2csimOpen(int p_nFlags)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    configured(b);
    if (b.config.bMissing) {
        record(b, "open -1 errno=" + std::to_string(ENOENT));
        errno = ENOENT;
        return -1;
    }
    // A real descriptor keeps the number unique and close() meaningful.
    int fd = rawOpen("/dev/null", (p_nFlags & O_ACCMODE) | (p_nFlags & O_CLOEXEC));
    if (fd < 0) {
        errno = static_cast<int>(-fd);
        return -1;
    }
    // Address 0 is not the chip's, so transfers fail with ENXIO until a slave is selected.
    b.fds.push_back(BusFd{fd, 0});
    record(b, "open " + fdText(fd));
    return fd;
}

// Asked before every intercepted read, write, ioctl and close, and so does not configure the bus:
// ordinary file work leaves it untouched. The lock is released on return, so the hook that follows
// looks the descriptor up again.
extern "C" int i2csimIsBusFd(int p_nFd)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    return findFd(b, p_nFd) != nullptr;
}

extern "C" int i2csimClose(int p_nFd)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it =
        std::find_if(b.fds.begin(), b.fds.end(), [p_nFd](const BusFd& entry) { return entry.nFd == p_nFd; });
    if (it == b.fds.end()) {
        errno = EBADF;
        return -1;
    }
    // The entry has to go with the descriptor, as the kernel may give the same number to an
    // ordinary file next.
    b.fds.erase(it);
    syscall(SYS_close, p_nFd);
    record(b, "close " + fdText(p_nFd));
    saveImage(b);
    return 0;
}

extern "C" long i2csimRead(int p_nFd, void* p_pBuf, unsigned long p_nCount)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    BusFd* fd = findFd(configured(b), p_nFd);
    if (!fd) {
        errno = EBADF;
        return -1;
    }
    // Faults are decided before the chip is touched, so a failed read leaves the buffer and the
    // register pointer as they were.
    int error = beginTransfer(b, *fd, true);
    if (error) {
        record(b, "read " + fdText(p_nFd) + " errno=" + std::to_string(error));
        errno = error;
        return -1;
    }
    uint8_t* bytes = static_cast<uint8_t*>(p_pBuf);
    b.chip.read(bytes, p_nCount);
    record(b, "read " + fdText(p_nFd) + hexBytes(bytes, p_nCount));
    return static_cast<long>(p_nCount);
}

extern "C" long i2csimWrite(int p_nFd, const void* p_pBuf, unsigned long p_nCount)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    BusFd* fd = findFd(configured(b), p_nFd);
    if (!fd) {
        errno = EBADF;
        return -1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(p_pBuf);
    int error = beginTransfer(b, *fd, false);
    if (error) {
        // The bytes are logged although the chip never received them. The descriptor is decimal
        // and the bytes are hex, as in "write 5 10 30 errno=5" for 0x30 sent to register 0x10.
        record(b, "write " + fdText(p_nFd) + hexBytes(bytes, p_nCount) + " errno=" + std::to_string(error));
        errno = error;
        return -1;
    }
    b.chip.write(bytes, p_nCount);
    record(b, "write " + fdText(p_nFd) + hexBytes(bytes, p_nCount));
    return static_cast<long>(p_nCount);
}

// Selecting a slave is not a transfer: it is not counted, brings no tick and meets no injected
// fault.
extern "C" int i2csimIoctl(int p_nFd, unsigned long p_nRequest, unsigned long p_nArg)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    BusFd* fd = findFd(configured(b), p_nFd);
    if (!fd) {
        errno = EBADF;
        return -1;
    }
    if (p_nRequest != I2C_SLAVE && p_nRequest != I2C_SLAVE_FORCE) {
        errno = ENOTTY;
        return -1;
    }
    char text[64];
    snprintf(text, sizeof text, "%s %d 0x%02lx", p_nRequest == I2C_SLAVE ? "slave" : "slave_force", p_nFd,
             p_nArg);
    // Seven-bit addresses only, as the kernel without I2C_TENBIT.
    if (p_nArg > 0x7F) {
        record(b, std::string(text) + " errno=" + std::to_string(EINVAL));
        errno = EINVAL;
        return -1;
    }
    // Any seven-bit address is accepted, even one where nothing answers; the error appears at the
    // first transfer.
    fd->nAddress = static_cast<int>(p_nArg);
    record(b, text);
    return 0;
}

extern "C" int i2csimSetTime(const char* p_pWhat, long long p_nSec, long long p_nNsec)
{
    Bus& b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A process may set the clock without ever opening the bus, so the settings are read here as
    // well.
    configured(b);
    char text[128];
    // Both parts are logged as seconds and nanoseconds. settimeofday with 100 s and 5 us arrives
    // here as "settimeofday 100 5000". Neither the system clock nor the chip changes.
    snprintf(text, sizeof text, "%s %lld %lld", p_pWhat, p_nSec, p_nNsec);
    if (b.config.nSetTimeErrno) {
        record(b, std::string(text) + " errno=" + std::to_string(b.config.nSetTimeErrno));
        errno = b.config.nSetTimeErrno;
        return -1;
    }
    record(b, text);
    return 0;
}
