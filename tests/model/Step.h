#pragma once
// One step of a session: a host operation, a move of the clock, a pass of
// the sensor thread, a fault or a power cut. Each step is one vtsim line,
// so a session is a script that vtsim runs as the check ran it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SensorTypes.h"

namespace model {

enum class FlashFault { None, ReadOnly, Full };

enum class Tamper { Remove, Foreign, Short };

struct Step {
    enum Kind {
        Set,  // setParameter(key, value, cache)
        SetArray,  // setParameters(KeyVal*, n, cache), without the lock
        SetText,  // setParameters(text, cache)
        Get,  // getParameter(key)
        All,  // getAllParameters
        Restore,  // restore(key)
        Scheme,  // setParamScheme(nA)
        Mode,  // setParamMode(nA)
        Flush,
        Revert,  // resetToLastParameters
        Reset,  // resetParameters
        Clock,  // the clock stands at nA minutes after midnight
        Pass,  // nA passes of the sensor thread
        IspFail,  // the ISP refuses sets of command nA with nB, once when nC
        IspHeal,
        VideoRefuse,  // the module refuses command nA with nB
        VideoAccept,
        Flash,  // the flash becomes FlashFault(nA)
        File,  // scheme file nA (-1: the version file) gets Tamper(nB), nC records kept
        PowerCut,
    };
    Kind eKind = Pass;
    bool bCache = true;
    std::vector<KeyVal> records;  // Set and SetArray; Get and Restore: the key of records[0]
    std::string strText;  // SetText
    int nA = 0;
    int nB = 0;
    int nC = 0;

    // A host operation, whose result is compared.
    bool isHostCall() const { return eKind <= Reset; }
    // The vtsim line; p_fnName names a key ("KEY_BRIGHTNESS", or its number).
    std::string line(const std::function<std::string(u32)>& p_fnName) const;
};

}  // namespace model
