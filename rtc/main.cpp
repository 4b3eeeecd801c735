// rtcsync: sets the system clock from the RX8010SJ real-time clock.
// No arguments; exit status 0 when the clock was set, -1 otherwise.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "I2CController.h"
#include "LocalTimeRecord.h"
#include "RX8010SJ.h"
#include "SafePointer.h"

namespace {

LocalTimeRecord getLocalTimeRecord()
{
    time_t now = time(nullptr);
    tm local = {};
    localtime_r(&now, &local);
    return toLocalTimeRecord(local);
}

// The chip holds local time. Returns 0, or the error number when the
// time cannot be converted or the clock cannot be set.
int setSystemClock(tm* p_pTime)
{
    errno = 0;
    time_t seconds = mktime(p_pTime);
    if (seconds == static_cast<time_t>(-1))
        return errno ? errno : EOVERFLOW;
    timespec now = {seconds, 0};
    if (clock_settime(CLOCK_REALTIME, &now) != 0)
        return errno;
    return 0;
}

// Steps with the bus and the chip. Every return destroys the driver
// first and then releases the program's controller, whose destruction
// closes it a second time and prints the controller's close message.
bool setClockFromRtc()
{
    SafePointer<I_I2CController> controller(new I2CController());
    controller->m_strDeviceName = "/dev/i2c-0";
    if (!controller->openDevice()) {
        puts("error open the I2C Device!");
        return false;
    }

    std::unique_ptr<RTCDriver> driver(new RTCDriver());
    if (!driver->init()) {
        controller->closeDevice();
        puts("init the RTCDriver error !");
        return false;
    }

    tm rtc = {};
    RtcTimeRegisters registers = {};
    if (!driver->getTime(&rtc, &registers)) {
        controller->closeDevice();
        puts("get time from RTCDriver error");
        return false;
    }
    // A chip that lost count would set any clock at all (month 0 is the
    // December before): nothing is set from a time that is not one.
    RtcRegisterFault fault = {};
    if (!RX8010SJ::checkTime(registers, &fault)) {
        controller->closeDevice();
        printf("RTC register %s(0x%02x) holds 0x%02x: not a valid time\n", fault.pszName, fault.nReg,
               fault.nValue);
        return false;
    }
    printf("RTCTime is :%d-%d-%d %d:%d:%d weekday(%d) \n", rtc.tm_year + 1900, rtc.tm_mon + 1, rtc.tm_mday,
           rtc.tm_hour, rtc.tm_min, rtc.tm_sec, rtc.tm_wday);

    rtc.tm_isdst = 0;
    int error = setSystemClock(&rtc);
    controller->closeDevice();
    if (error != 0) {
        printf("set the system clock error: %s (%d)\n", strerror(error), error);
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    LocalTimeRecord before = getLocalTimeRecord();
    if (!setClockFromRtc())
        return -1;
    printf("Befor Adjust,LocalTime is :%d-%d-%d %d:%d:%d weekday(%d) \n", before.year, before.month,
           before.day, before.hour, before.minute, before.second, before.dayOfWeek);
    return 0;
}
