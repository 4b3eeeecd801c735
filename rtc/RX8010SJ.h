#pragma once
// The RX8010SJ real-time clock on I2C, and the driver hierarchy
// through which the clock tool uses it.

#include <cstdint>
#include <ctime>

#include "I2CController.h"
#include "SafePointer.h"

class ILinuxDriver {
public:
    virtual ~ILinuxDriver() {}
    virtual bool init() = 0;
};

class IRTCDriver : public ILinuxDriver {
public:
    virtual bool getTime(tm* p_pTime) = 0;
    virtual bool setTime(const tm* p_pTime) = 0;
    virtual bool checkVLF() = 0;
};

// The time registers SEC to YEAR as one read of the time found them: the
// bits of each field, tens digit above units digit.
struct RtcTimeRegisters {
    uint8_t nSec;
    uint8_t nMin;
    uint8_t nHour;
    uint8_t nWeek;
    uint8_t nDay;
    uint8_t nMonth;
    uint8_t nYear;
};

// A time register that holds no valid time: its data-sheet name, its
// address and the bits of its field.
struct RtcRegisterFault {
    const char* pszName;
    uint8_t nReg;
    uint8_t nValue;
};

class RX8010SJ {
public:
    void openBus();
    bool init();
    bool checkVLF();
    bool initRTCControl();
    bool getTime(tm* p_pTime);
    bool getTime(tm* p_pTime, RtcTimeRegisters* p_pRegisters);
    bool setTime(const tm* p_pTime);

    // False, with the first register in address order, when the registers
    // hold no valid time.
    static bool checkTime(const RtcTimeRegisters& p_registers, RtcRegisterFault* p_pFault);

    bool setSeconds(int p_nValue);
    bool setMinutes(int p_nValue);
    bool setHours(int p_nValue);
    bool setDates(int p_nValue);
    bool setMonths(int p_nValue);
    bool setYears(int p_nValue);
    bool setWeekDay(int p_nValue);

    int getSeconds();
    int getMinutes();
    int getHours();
    int getDates();
    int getMonths();
    int getYears();
    int getWeekDay();

    bool writeBits(uint8_t p_nReg, int p_nShift, int p_nWidth, int p_nValue);
    bool readBits(uint8_t p_nReg, int p_nShift, int p_nWidth, int* p_pOut);

    static int daysOfMonth(int p_nYear, int p_nMonth);

    struct Field;  // one BCD time field: register, tens width, range

private:
    bool setField(const Field& p_field, int p_nValue);
    bool readDigits(const Field& p_field, int* p_pUnits, int* p_pTens);
    int getField(const Field& p_field);
    bool readTimeOnce(tm* p_pTime, RtcTimeRegisters* p_pRegisters);
    void restartAfterVoltageLoss();
    void keepCounting();

    SafePointer<I_I2CController> m_pI2C;
};

class RTCDriver : public IRTCDriver {
public:
    RTCDriver();
    ~RTCDriver() override;
    RTCDriver(const RTCDriver&) = delete;
    RTCDriver& operator=(const RTCDriver&) = delete;

    bool init() override;
    bool getTime(tm* p_pTime) override;
    // The same, with the registers the time was read from.
    bool getTime(tm* p_pTime, RtcTimeRegisters* p_pRegisters);
    bool setTime(const tm* p_pTime) override;
    bool checkVLF() override;

private:
    RX8010SJ* m_pRX8010SJ;  // owned
};
