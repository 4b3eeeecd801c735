/*
 * Maps bus bytes onto the register array, which also holds the calendar, so there is no second
 * copy of the time. A tick decodes the counters, adds one second and encodes them back. Direct
 * settings go straight to the array, while bytes from the bus pass through store(), which applies
 * the write rules.
 */
#include "Rx8010Model.h"

#include <cstdio>

namespace i2csim {

namespace {

int fromBcd(uint8_t p_value) { return (p_value >> 4) * 10 + (p_value & 0x0F); }
// Holds for 0 to 99: 59 gives 5 << 4 | 9, which is 0x59, and fromBcd() turns that back into 59.
uint8_t toBcd(int p_value) { return static_cast<uint8_t>((p_value / 10) << 4 | (p_value % 10)); }

// The chip counts leap years as every fourth year of its century.
int daysIn(int p_year, int p_month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p_month < 1 || p_month > 12)
        return 31;
    if (p_month == 2 && p_year % 4 == 0)
        return 29;
    return kDays[p_month - 1];
}

// Each counter carries into the next only when it overflows. From 2024-02-29 23:59:59 4 the day
// becomes 30, past the 29 of that month, which gives 2024-03-01 00:00:00 5.
void advanceOneSecond(ChipTime* p_pTime)
{
    if (++p_pTime->second < 60)
        return;
    p_pTime->second = 0;
    if (++p_pTime->minute < 60)
        return;
    p_pTime->minute = 0;
    if (++p_pTime->hour < 24)
        return;
    p_pTime->hour = 0;
    p_pTime->weekday = (p_pTime->weekday + 1) % 7;
    if (++p_pTime->day <= daysIn(p_pTime->year, p_pTime->month))
        return;
    p_pTime->day = 1;
    if (++p_pTime->month <= 12)
        return;
    p_pTime->month = 1;
    p_pTime->year = (p_pTime->year + 1) % 100;
}

}  // namespace

Rx8010Model::Rx8010Model()
{
    m_regs.fill(0);
    setTime(ChipTime{0, 1, 1, 0, 0, 0, 6});
}

void Rx8010Model::setTime(const ChipTime& p_time)
{
    m_regs[kRegSec] = toBcd(p_time.second);
    m_regs[kRegMin] = toBcd(p_time.minute);
    m_regs[kRegHour] = toBcd(p_time.hour);
    m_regs[kRegWeek] = static_cast<uint8_t>(p_time.weekday & 0x07);
    m_regs[kRegDay] = toBcd(p_time.day);
    m_regs[kRegMonth] = toBcd(p_time.month);
    m_regs[kRegYear] = toBcd(p_time.year);
}

ChipTime Rx8010Model::time() const
{
    return ChipTime{fromBcd(m_regs[kRegYear]),       fromBcd(m_regs[kRegMonth] & 0x1F),
                    fromBcd(m_regs[kRegDay] & 0x3F), fromBcd(m_regs[kRegHour] & 0x3F),
                    fromBcd(m_regs[kRegMin] & 0x7F), fromBcd(m_regs[kRegSec] & 0x7F),
                    m_regs[kRegWeek] & 0x07};
}

void Rx8010Model::write(const uint8_t* p_pBytes, size_t p_nCount)
{
    if (p_nCount == 0)
        return;
    // The pointer outlives the transfer, so a one-byte write followed by a read starts at that
    // register. It wraps from 0xFF to 0x00.
    m_nPointer = p_pBytes[0];
    for (size_t i = 1; i < p_nCount; ++i)
        store(m_nPointer++, p_pBytes[i]);
}

void Rx8010Model::read(uint8_t* p_pBytes, size_t p_nCount)
{
    for (size_t i = 0; i < p_nCount; ++i)
        p_pBytes[i] = m_regs[m_nPointer++];
}

void Rx8010Model::store(uint8_t p_reg, uint8_t p_value)
{
    if (m_fixed[p_reg])
        return;
    if (p_reg == kRegFlag) {
        // VLF is cleared by writing 0; writing 1 keeps what is there.
        uint8_t vlf = m_regs[kRegFlag] & kFlagVlf;
        // A clear flag stays clear whatever is written: 0xFF then stores 0xFD.
        if (!m_bVlfStuck)
            vlf &= p_value;
        p_value = static_cast<uint8_t>((p_value & ~kFlagVlf) | vlf);
    }
    m_regs[p_reg] = p_value;
}

bool Rx8010Model::tick()
{
    if (m_regs[kRegCtrl] & kCtrlStop)
        return false;
    ChipTime t = time();
    advanceOneSecond(&t);
    // setTime() bypasses store(), so the write rules do not hold up the counters.
    setTime(t);
    return true;
}

bool parseChipTime(const std::string& p_text, ChipTime* p_pTime)
{
    ChipTime t{};
    char tail = 0;
    int n = sscanf(p_text.c_str(), "%d-%d-%d %d:%d:%d %d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                   &t.second, &t.weekday, &tail);
    // Trailing text fills the extra %c and makes the count 8. On failure *p_pTime is left alone.
    if (n != 7 || t.year < 2000 || t.year > 2099)
        return false;
    t.year -= 2000;
    *p_pTime = t;
    return true;
}

std::string formatChipTime(const ChipTime& p_time)
{
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %d", 2000 + p_time.year, p_time.month,
             p_time.day, p_time.hour, p_time.minute, p_time.second, p_time.weekday);
    return text;
}

}  // namespace i2csim
