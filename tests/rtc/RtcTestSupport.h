#pragma once
// Shared by the driver tests: the simulated bus's log as records.

#include <string>
#include <vector>

#include "I2cSim.h"

namespace rtctest {

// One line of the bus log: "write 3 10 09" is {"write", 3, {0x10, 0x09}}.
struct Event {
    std::string strOp;  // open, slave_force, write, read, close, tick, ...
    int nFd = -1;
    std::vector<int> bytes;  // payload of transfers, the address of a selection
    int nErrno = 0;  // failed transfers
    std::string strLine;
};

std::vector<Event> busEvents();
// Only the read and write transfers.
std::vector<Event> transfers();

// "wrong slave address! N\n" for a controller whose open failed: N is what
// selecting a slave on descriptor -1 gives here (an emulator may answer an
// unknown request before it looks at the descriptor).
std::string badDescriptorMessage();

// Console messages at level 3 (the driver's) are shown while one lives.
class ConsoleLevel {
public:
    explicit ConsoleLevel(int p_nLevel);
    ~ConsoleLevel();
};

}  // namespace rtctest
