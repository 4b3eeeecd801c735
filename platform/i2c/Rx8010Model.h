#pragma once
// Register model of the RX8010SJ real-time clock as the simulated bus
// answers it: 256 byte registers behind an auto-incrementing register
// pointer, BCD time counters that advance one second per tick (unless STOP
// is set), and the voltage-low flag that can only be cleared, or not at all
// when the model says it is stuck. A register can be made to take no write
// (a seconds register that does not, say): it keeps its value, and its
// counter still counts.

#include <array>
#include <cstdint>
#include <string>

#include "VtExport.h"

namespace i2csim {

constexpr uint8_t kRx8010Address = 0x32;

constexpr uint8_t kRegSec = 0x10;
constexpr uint8_t kRegMin = 0x11;
constexpr uint8_t kRegHour = 0x12;
constexpr uint8_t kRegWeek = 0x13;
constexpr uint8_t kRegDay = 0x14;
constexpr uint8_t kRegMonth = 0x15;
constexpr uint8_t kRegYear = 0x16;
constexpr uint8_t kRegFlag = 0x1E;
constexpr uint8_t kRegCtrl = 0x1F;
constexpr uint8_t kFlagVlf = 0x02;
constexpr uint8_t kCtrlStop = 0x40;

using RegisterImage = std::array<uint8_t, 256>;

// The chip's calendar, decoded from the counters.
struct ChipTime {
    int year;  // 0-99, 2000-2099
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int weekday;  // 0-6
};

class VT_EXPORT Rx8010Model {
public:
    Rx8010Model();

    void setTime(const ChipTime& p_time);
    ChipTime time() const;

    void setRegister(uint8_t p_reg, uint8_t p_value) { m_regs[p_reg] = p_value; }
    void setVlfStuck(bool p_bStuck) { m_bVlfStuck = p_bStuck; }
    void setTakesNoWrite(uint8_t p_reg, bool p_bFixed) { m_fixed[p_reg] = p_bFixed; }

    // One bus transfer each. A write's first byte sets the register pointer.
    void write(const uint8_t* p_pBytes, size_t p_nCount);
    void read(uint8_t* p_pBytes, size_t p_nCount);

    // One second passes; false when STOP holds the counters.
    bool tick();

    const RegisterImage& registers() const { return m_regs; }

private:
    void store(uint8_t p_reg, uint8_t p_value);

    RegisterImage m_regs;
    std::array<bool, 256> m_fixed{};  // registers that take no write
    uint8_t m_nPointer = 0;
    bool m_bVlfStuck = false;
};

// "2024-02-29 13:05:09 4" (weekday last); false when it does not parse or
// the year is outside 2000-2099.
VT_EXPORT bool parseChipTime(const std::string& p_text, ChipTime* p_pTime);
VT_EXPORT std::string formatChipTime(const ChipTime& p_time);

}  // namespace i2csim
