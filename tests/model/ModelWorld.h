#pragma once
// What the model of the controller takes as given: the camera it runs on.
// The key-command table is written down here as the controller's contract
// states it (key, ISP command, kind of handler); the factory parameter
// list, the number of user schemes and the ISP's power-on values and
// dynamic ranges are read from the shipped device the check runs on, before
// the library has done anything.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SensorTypes.h"

namespace model {

// How a key reaches the ISP and the video module.
enum class Handler {
    None,  // a scheme window key: stored, never sent
    Plain,  // the ISP gets the value under the row's command
    User,  // a one-shot action: dropped, with success, while initialising, switching, reverting or resetting
    Hwdr,  // ISP first, then the video module, whose answer is the result
    ImageAdjust,  // the same for the image offset
    Dis,  // the video module, then the ISP, whose answer is the result
    Mirror,  // video and ISP get the mirror combined with the stored corridor mode
    Beaway,  // video gets the recombined mirror and the corridor mode, the ISP the corridor mode
    DnThr,  // the ISP gets both thresholds as one record
    DnTime,  // the ISP gets the four switching times as one record
};

struct KeyRow {
    u32 nKey;
    u32 nCmd;
    Handler eHandler;
};

// The 85 rows of the key-command table.
const std::vector<KeyRow>& keyTable();
// The row of a key; a key the table lacks is sent as its own command
// through the plain handler.
KeyRow rowOf(u32 p_nKey);

// The ISP commands whose notifications the video module hears.
const std::vector<u32>& notifiedCommands();

struct DynamicRange {
    u32 nCmd;
    int32_t nDefault;
    std::vector<int32_t> items;
};

struct World {
    std::vector<u32> keys;  // the factory parameter list, in its order (every scheme's)
    std::vector<u32> factory;  // their factory values
    u32 nSchemeSum = 0;  // user schemes; index nSchemeSum is the default scheme
    std::map<u32, int32_t> ispPowerOn;  // what the ISP holds when it starts, by command
    std::vector<DynamicRange> dynamic;  // in the ISP's own order
    std::vector<u32> unknownKeys;  // keys the table lacks, which the check also sends

    // Position of a key in the factory list, -1 when the schemes lack it.
    int position(u32 p_nKey) const;
    // The ISP commands the check compares: every command of the table and
    // those of the unknown keys.
    std::vector<u32> comparedCommands() const;
};

constexpr u32 kVersion = 8;
constexpr u32 kSchemeEnable = 8000;

}  // namespace model
