#include "RX8010SJ.h"

#include <sys/select.h>

#include <cerrno>

#include "MemHistory.h"
#include "SystemLogger.h"

namespace {

constexpr int kSlaveAddress = 0x32;

// Registers and bits, with the data sheet's names.
constexpr uint8_t SEC = 0x10;
constexpr uint8_t MIN = 0x11;
constexpr uint8_t HOUR = 0x12;
constexpr uint8_t WEEK = 0x13;
constexpr uint8_t DAY = 0x14;
constexpr uint8_t MONTH = 0x15;
constexpr uint8_t YEAR = 0x16;
constexpr uint8_t RESERVED_17 = 0x17;
constexpr uint8_t FLAG = 0x1E;
constexpr uint8_t CTRL = 0x1F;
constexpr uint8_t RESERVED_30 = 0x30;
constexpr uint8_t RESERVED_31 = 0x31;
constexpr int VLF_BIT = 1;
constexpr int STOP_BIT = 6;

constexpr int kVlfTries = 4;
// The chip holds its counters still only within one transfer, and a time
// is read in many. Reading the seconds again at the end shows whether a
// second passed meanwhile; a few rounds are enough for any real chip.
constexpr int kTimeReadTries = 3;

}  // namespace

// Describes one two-digit BCD register: the units sit in bits 0-3 and the tens in nTensWidth bits
// from bit 4. The limits apply to the chip's own value, not to the tm value.
struct RX8010SJ::Field {
    uint8_t nReg;
    int nTensWidth;
    int nMin;
    int nMax;
    // Must hold exactly one %d, which setField fills with the rejected value.
    const char* pszRangeMessage;
};

namespace {

const RX8010SJ::Field kSeconds = {SEC, 3, 0, 59, "set seconds failed. %d is not in range is (0 - 59)\n"};
const RX8010SJ::Field kMinutes = {MIN, 3, 0, 59, "setMinutes failed  %d is not in range(0 - 59)\n"};
const RX8010SJ::Field kHours = {HOUR, 2, 0, 23, "setHours failed , %d is out of range (0-23)\n"};
const RX8010SJ::Field kDates = {DAY, 2, 1, 31, "setDates failed , %d is out of range (0-31)\n"};
// One bit is enough for the tens here: month 12 is stored as 0x12, tens 1 and units 2.
const RX8010SJ::Field kMonths = {MONTH, 1, 1, 12, "setMonths failed , %d is out of range (1-12)\n"};
const RX8010SJ::Field kYears = {YEAR, 4, 0, 99, "setYears failed ,%d is out of range (0-99)\n"};

}  // namespace

void RX8010SJ::openBus()
{
    I2CController* controller = trackedCreate<I2CController>("RX8010SJ", 21);
    controller->m_strDeviceName = "/dev/i2c-2";
    // A failed open shows up as failing register accesses.
    controller->openDevice();
    // Register accesses dereference this pointer, so openBus has to run before init or any getter
    // or setter.
    m_pI2C = SafePointer<I_I2CController>(controller);
}

bool RX8010SJ::init()
{
    if (!checkVLF()) {
        keepCounting();
        writeSystemLog("Lowlevel", "RTC(RX8010) checkVLF failed..", "RX8010SJ", 33);
        return false;
    }
    if (!initRTCControl()) {
        keepCounting();
        writeSystemLog("Lowlevel", "RTC(RX8010) initRTCControl failed..", "RX8010SJ", 39);
        return false;
    }
    return true;
}

// A time reset cut short, or control values not all written, can leave
// STOP set, and a stopped chip keeps no time at any later boot either: every
// way out of init leaves the clock counting. A chip that still runs is
// only read.
void RX8010SJ::keepCounting()
{
    int stop = 0;
    if (!readBits(CTRL, STOP_BIT, 1, &stop)) {
        consoleLog(3, "RX8010SJ", "init:: get STOP failed! \n");
        return;
    }
    if (stop != 0 && !writeBits(CTRL, STOP_BIT, 1, 0))
        consoleLog(3, "RX8010SJ", "init:: clear STOP failed! \n");
}

// Shifts the group down and masks it to its width, which must be 1 to 8: 0x45 with shift 4 and
// width 3 gives 0x04 & 0x07 = 4. On a failed read *p_pOut keeps its old value, which checkVLF
// relies on.
bool RX8010SJ::readBits(uint8_t p_nReg, int p_nShift, int p_nWidth, int* p_pOut)
{
    uint8_t byte = 0;
    if (!m_pI2C->readReg(kSlaveAddress, p_nReg, &byte))
        return false;
    *p_pOut = (byte >> p_nShift) & (0xFF >> (8 - p_nWidth));
    return true;
}

// Reads the register first so that the bits outside the group survive. Writing 5 with shift 4 and
// width 3 over 0x17 clears 0x70, leaving 0x07, and stores 0x57. The value is not masked, so the
// caller must pass one that fits the width.
bool RX8010SJ::writeBits(uint8_t p_nReg, int p_nShift, int p_nWidth, int p_nValue)
{
    uint8_t old = 0;
    if (!m_pI2C->readReg(kSlaveAddress, p_nReg, &old))
        return false;
    int mask = 0xFF >> (8 - p_nWidth);
    uint8_t byte = static_cast<uint8_t>((old & ~(mask << p_nShift)) | (p_nValue << p_nShift));
    return m_pI2C->writeReg(kSlaveAddress, p_nReg, byte);
}

bool RX8010SJ::setField(const Field& p_field, int p_nValue)
{
    // Checked before the bus is touched, so a rejected value leaves the register as it was.
    if (p_nValue > p_field.nMax || p_nValue < p_field.nMin) {
        consoleLog(3, "RX8010SJ", p_field.pszRangeMessage, p_nValue);
        return false;
    }
    // Units and tens are separate writes: going from 59 to 7, the register passes through 0x57
    // before it holds 0x07.
    if (!writeBits(p_field.nReg, 0, 4, p_nValue % 10))
        return false;
    return writeBits(p_field.nReg, 4, p_field.nTensWidth, p_nValue / 10);
}

// Hands the digits out separately so that readTimeOnce can rebuild the BCD byte as well as the
// number.
bool RX8010SJ::readDigits(const Field& p_field, int* p_pUnits, int* p_pTens)
{
    return readBits(p_field.nReg, 0, 4, p_pUnits) && readBits(p_field.nReg, 4, p_field.nTensWidth, p_pTens);
}

// Returns -1 when the bus fails, which no pair of digits can produce. The digits are not
// validated: 0x1F comes out as 15 + 10 = 25.
int RX8010SJ::getField(const Field& p_field)
{
    int units = 0;
    int tens = 0;
    if (!readDigits(p_field, &units, &tens))
        return -1;
    return units + 10 * tens;
}

bool RX8010SJ::setSeconds(int p_nValue) { return setField(kSeconds, p_nValue); }
bool RX8010SJ::setMinutes(int p_nValue) { return setField(kMinutes, p_nValue); }
bool RX8010SJ::setHours(int p_nValue) { return setField(kHours, p_nValue); }
bool RX8010SJ::setDates(int p_nValue) { return setField(kDates, p_nValue); }
bool RX8010SJ::setMonths(int p_nValue) { return setField(kMonths, p_nValue); }
bool RX8010SJ::setYears(int p_nValue) { return setField(kYears, p_nValue); }

// The weekday is a binary number 0-6 in bits 0-2, not a BCD field.
bool RX8010SJ::setWeekDay(int p_nValue)
{
    if (p_nValue > 6 || p_nValue < 0) {
        consoleLog(3, "RX8010SJ", "setWeekDay failed, %d is out of range (0-6)\n", p_nValue);
        return false;
    }
    return writeBits(WEEK, 0, 3, p_nValue);
}

int RX8010SJ::getSeconds() { return getField(kSeconds); }
int RX8010SJ::getMinutes() { return getField(kMinutes); }
int RX8010SJ::getHours() { return getField(kHours); }
int RX8010SJ::getDates() { return getField(kDates); }
int RX8010SJ::getMonths() { return getField(kMonths); }
int RX8010SJ::getYears() { return getField(kYears); }

int RX8010SJ::getWeekDay()
{
    int weekday = 0;
    return readBits(WEEK, 0, 3, &weekday) ? weekday : -1;
}

// Takes the full year, such as 2024, and a month from 1 to 12. Any other month gives 0, which
// checkTime treats as an unknown length and readTimeOnce adds without effect.
int RX8010SJ::daysOfMonth(int p_nYear, int p_nMonth)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p_nMonth < 1 || p_nMonth > 12)
        return 0;
    // Century years need the division by 400: 2000 is a leap year, 2100 is not.
    bool leap = (p_nYear % 4 == 0 && p_nYear % 100 != 0) || p_nYear % 400 == 0;
    if (p_nMonth == 2 && leap)
        return 29;
    return kDays[p_nMonth - 1];
}

// One pass over the fields in the chip's order; stops at the first failed
// read with the fields read so far filled in.
bool RX8010SJ::readTimeOnce(tm* p_pTime, RtcTimeRegisters* p_pRegisters)
{
    struct FieldRead {
        const Field* pField;
        int tm::*pTm;
        // A chip month of 12 becomes tm_mon 11, and a chip year of 24 becomes tm_year 124, that is
        // 2024.
        int nOffset;  // chip value to tm value
        uint8_t RtcTimeRegisters::*pRegister;
    };
    static const FieldRead kReads[] = {
        {&kSeconds, &tm::tm_sec, 0, &RtcTimeRegisters::nSec},
        {&kMinutes, &tm::tm_min, 0, &RtcTimeRegisters::nMin},
        {&kHours, &tm::tm_hour, 0, &RtcTimeRegisters::nHour},
        {&kDates, &tm::tm_mday, 0, &RtcTimeRegisters::nDay},
        {&kMonths, &tm::tm_mon, -1, &RtcTimeRegisters::nMonth},
        {&kYears, &tm::tm_year, 100, &RtcTimeRegisters::nYear},
    };
    for (const FieldRead& read : kReads) {
        int units = 0;
        int tens = 0;
        if (!readDigits(*read.pField, &units, &tens))
            return false;
        p_pTime->*read.pTm = units + 10 * tens + read.nOffset;
        // Packs the digits back into BCD, so tens 5 and units 9 give 0x59. Register bits outside
        // the two digit groups are not carried over.
        p_pRegisters->*read.pRegister = static_cast<uint8_t>(tens << 4 | units);
    }
    int weekday = getWeekDay();
    if (weekday < 0)
        return false;
    p_pTime->tm_wday = weekday;
    p_pRegisters->nWeek = static_cast<uint8_t>(weekday);
    p_pTime->tm_isdst = 0;
    // Counts from 0 for January 1st. For March 1st 2024 the start is 0 and the loop adds 31 and
    // 29, giving 60.
    int yday = p_pTime->tm_mday - 1;
    for (int month = 1; month <= p_pTime->tm_mon; ++month)
        yday += daysOfMonth(p_pTime->tm_year + 1900, month);
    p_pTime->tm_yday = yday;
    return true;
}

bool RX8010SJ::getTime(tm* p_pTime)
{
    RtcTimeRegisters registers = {};
    return getTime(p_pTime, &registers);
}

bool RX8010SJ::getTime(tm* p_pTime, RtcTimeRegisters* p_pRegisters)
{
    for (int attempt = 0; attempt < kTimeReadTries; ++attempt) {
        // A bus failure ends the call at once; only a changed second leads to another pass. After
        // a false result the outputs may be partly filled.
        if (!readTimeOnce(p_pTime, p_pRegisters))
            return false;
        // If 12:00:59 rolls over after the seconds are read, the pass yields 12:01:59; the seconds
        // now read 0, not 59, and the pass is repeated.
        int seconds = getSeconds();
        if (seconds < 0)
            return false;
        if (seconds == p_pTime->tm_sec)
            return true;
    }
    consoleLog(3, "RX8010SJ", "getTime:: the time kept changing while it was read\n");
    return false;
}

// As the kernel's RTC core checks a time before it is used: every BCD digit,
// then each field's range, the day against the length of its month. The
// weekday is only printed and is not checked.
bool RX8010SJ::checkTime(const RtcTimeRegisters& p_registers, RtcRegisterFault* p_pFault)
{
    // The range test alone is not enough: 0x1A would convert to 20 and pass as a valid minute.
    auto digitsValid = [](uint8_t p_nValue) { return (p_nValue & 0x0F) <= 9 && (p_nValue >> 4) <= 9; };
    auto decimal = [](uint8_t p_nValue) { return (p_nValue >> 4) * 10 + (p_nValue & 0x0F); };
    const bool calendarKnown = digitsValid(p_registers.nMonth) && digitsValid(p_registers.nYear);
    // Two-digit years count from 2000, matching the offset of 100 in readTimeOnce. Month 0x02 with
    // year 0x23 gives 28; unreadable digits or a month such as 13 give 0, and the day is then
    // checked against 31.
    const int lastDay =
        calendarKnown ? daysOfMonth(2000 + decimal(p_registers.nYear), decimal(p_registers.nMonth)) : 0;

    struct FieldCheck {
        const char* pszName;
        uint8_t nReg;
        uint8_t nValue;
        int nMin;
        int nMax;
    };
    const FieldCheck checks[] = {
        {"SEC", SEC, p_registers.nSec, 0, 59},
        {"MIN", MIN, p_registers.nMin, 0, 59},
        {"HOUR", HOUR, p_registers.nHour, 0, 23},
        // A month that cannot be read is reported at its own register.
        {"DAY", DAY, p_registers.nDay, 1, lastDay > 0 ? lastDay : 31},
        {"MONTH", MONTH, p_registers.nMonth, 1, 12},
        {"YEAR", YEAR, p_registers.nYear, 0, 99},
    };
    for (const FieldCheck& check : checks) {
        // The first bad field in table order is the one reported; *p_pFault is left alone when all
        // fields pass.
        if (digitsValid(check.nValue) && decimal(check.nValue) >= check.nMin &&
            decimal(check.nValue) <= check.nMax)
            continue;
        *p_pFault = RtcRegisterFault{check.pszName, check.nReg, check.nValue};
        return false;
    }
    return true;
}

bool RX8010SJ::setTime(const tm* p_pTime)
{
    struct Step {
        bool (RX8010SJ::*set)(int);
        int (RX8010SJ::*get)();
        // Holds the chip's value, not tm's: tm_mon 0 becomes 1 and tm_year 124 becomes 24. Years
        // outside 2000-2099 therefore fail the range check in setYears.
        int nValue;
        const char* pszSetFailed;
        const char* pszMismatch;
    };
    const Step steps[] = {
        {&RX8010SJ::setSeconds, &RX8010SJ::getSeconds, p_pTime->tm_sec, "set seconds failed.\n",
         "set seconds to %d,but get seconds is %d.\n"},
        {&RX8010SJ::setMinutes, &RX8010SJ::getMinutes, p_pTime->tm_min,
         "set minutes failed..the valid range is (0 - 59)\n", "set minutes to %d,but get minutes is %d.\n"},
        {&RX8010SJ::setHours, &RX8010SJ::getHours, p_pTime->tm_hour,
         "set hours failed..the valid range is (0 - 23)\n", "set hours to %d,but get hours is %d.\n"},
        {&RX8010SJ::setDates, &RX8010SJ::getDates, p_pTime->tm_mday,
         "set date failed..the valid range is (1 - 31)\n", "set dates to %d,but get dates is %d.\n"},
        {&RX8010SJ::setMonths, &RX8010SJ::getMonths, p_pTime->tm_mon + 1,
         "set months failed..the valid range is (0 - 11)\n", "set months to %d,but get months is %d.\n"},
        {&RX8010SJ::setYears, &RX8010SJ::getYears, p_pTime->tm_year - 100,
         "set year(%d) failed..the valid range is (0 - 99)\n", "set years to %d,but get years is %d.\n"},
        {&RX8010SJ::setWeekDay, &RX8010SJ::getWeekDay, p_pTime->tm_wday,
         "set weekday failed..the valid range is (0 - 6)\n", "set weekday to %d,but get weekday is %d.\n"},
    };

    // Stopped, the counters cannot carry between the field writes.
    if (!writeBits(CTRL, STOP_BIT, 1, 1))
        return false;
    for (const Step& step : steps) {
        if (!(this->*step.set)(step.nValue)) {
            consoleLog(3, "RX8010SJ", step.pszSetFailed, step.nValue);
            return false;
        }
        // Catches a write that did not take effect. A failed read gives -1, which no accepted
        // value equals, and the stopped counters keep the seconds from moving on before they are
        // compared.
        int readBack = (this->*step.get)();
        if (readBack != step.nValue) {
            consoleLog(3, "RX8010SJ", step.pszMismatch, step.nValue, readBack);
            return false;
        }
    }
    // The clock runs again only after every field has been read back correctly.
    return writeBits(CTRL, STOP_BIT, 1, 0);
}

bool RX8010SJ::checkVLF()
{
    int flag = -1;
    for (int attempt = 0; attempt < kVlfTries; ++attempt) {
        if (!readBits(FLAG, VLF_BIT, 1, &flag)) {
            consoleLog(3, "RX8010SJ", "checkVLF:: get VLF failed! \n ");
            break;
        }
        if (flag == 0)
            return true;
        // A restart that fails is one of the tries: the flag stays set and
        // is read again after the wait.
        restartAfterVoltageLoss();
        // The remaining time after a signal, so that the chip gets its 10 ms.
        timeval wait = {0, 10000};
        while (select(0, nullptr, nullptr, nullptr, &wait) < 0 && errno == EINTR) {
        }
    }
    if (flag == 0)
        return true;
    consoleLog(3, "RX8010SJ", "checkVLF:: VLF is %d !\n", flag);
    return false;
}

// The time is not valid after a voltage loss: start over at 2000. The flag
// is cleared only once the time is written, so that a restart cut short
// leaves it set, for the next try and the next start.
void RX8010SJ::restartAfterVoltageLoss()
{
    tm reset = {};
    reset.tm_mday = 1;
    reset.tm_year = 100;
    if (!setTime(&reset)) {
        consoleLog(3, "RX8010SJ", "checkVLF:: reset the time failed! \n");
        return;
    }
    if (!writeBits(FLAG, VLF_BIT, 1, 0))
        consoleLog(3, "RX8010SJ", "checkVLF:: clear VLF failed! \n");
}

bool RX8010SJ::initRTCControl()
{
    // With width 8 the mask covers the whole byte, so the old contents are replaced. STOP is
    // cleared last, which also restarts counters left stopped by a setTime that failed midway. The
    // chain ends at the first failed write.
    return writeBits(RESERVED_17, 0, 8, 0xD8) && writeBits(RESERVED_30, 0, 8, 0x00) &&
           writeBits(RESERVED_31, 0, 8, 0x08) && writeBits(CTRL, STOP_BIT, 1, 0);
}

// The chip object lives exactly as long as the driver; init opens its bus, so it must precede the
// calls below.
RTCDriver::RTCDriver() : m_pRX8010SJ(new RX8010SJ) {}

RTCDriver::~RTCDriver() { delete m_pRX8010SJ; }

bool RTCDriver::init()
{
    m_pRX8010SJ->openBus();
    return m_pRX8010SJ->init();
}

bool RTCDriver::getTime(tm* p_pTime) { return m_pRX8010SJ->getTime(p_pTime); }
bool RTCDriver::getTime(tm* p_pTime, RtcTimeRegisters* p_pRegisters)
{
    return m_pRX8010SJ->getTime(p_pTime, p_pRegisters);
}
bool RTCDriver::setTime(const tm* p_pTime) { return m_pRX8010SJ->setTime(p_pTime); }
// More than a query: a set flag makes this restart the time at 2000.
bool RTCDriver::checkVLF() { return m_pRX8010SJ->checkVLF(); }
