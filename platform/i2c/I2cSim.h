#pragma once
// The simulated i2c-dev bus "/dev/i2c-2" with one RX8010SJ at 0x32.
//
// Loaded with LD_PRELOAD (or linked into a test), the library answers
// open/ioctl/read/write/close on "/dev/i2c-2" from the register model and
// records every request to set the system clock instead of passing it on.
// A process that preloads it is configured from the environment (see
// README.md) when it first touches the bus; a test linked with it calls
// reset() with its own configuration and inspects the bus afterwards.

#include <string>
#include <vector>

#include "Rx8010Model.h"
#include "VtExport.h"

namespace i2csim {

struct Config {
    bool bMissing = false;  // the bus device does not exist
    std::string strTime;  // chip time, "2024-02-29 13:05:09 4"
    std::string strRegs;  // raw register values, "1e=02,17=ff"
    std::string strVlf;  // "", "set" (clearable) or "stuck"
    std::string strFixedRegs;  // registers that take no write, "10,1e"
    long nTickEvery = 0;  // one second after every N transfers
    std::vector<long> tickAt;  // one second just before these transfers (1-based)
    long nFailReadAfter = -1;  // reads fail (EIO) once this many transfers are done
    long nFailWriteAfter = -1;  // writes likewise
    int nSetTimeErrno = 0;  // setting the clock fails with this error
    std::string strLogPath;  // transfer log, appended
    std::string strImagePath;  // register image, 256 bytes, on close and at exit
};

// I2C_SIM_MISSING, I2C_SIM_TIME, I2C_SIM_REGS, I2C_SIM_VLF, I2C_SIM_FIXED_REGS,
// I2C_SIM_TICK_EVERY, I2C_SIM_TICK_AT, I2C_SIM_FAIL_READ_AFTER,
// I2C_SIM_FAIL_WRITE_AFTER, I2C_SIM_SETTIME_ERRNO, I2C_SIM_LOG, I2C_SIM_IMAGE.
VT_EXPORT Config configFromEnvironment();

// A new chip with the configuration applied, an empty log, no transfers.
// Returns false (and keeps the defaults) when a field does not parse.
VT_EXPORT bool reset(const Config& p_config);

// Every event since the last reset, one log line each (README.md).
VT_EXPORT std::vector<std::string> events();
VT_EXPORT RegisterImage registers();
VT_EXPORT ChipTime chipTime();
VT_EXPORT long transferCount();

}  // namespace i2csim
