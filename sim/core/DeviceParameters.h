#pragma once
// The parameters of the current scheme as a front end reads and sets them:
// one key, the "(key,value)" text interface, every parameter, a restore.
// A value is checked before it is set, as the settings page allows it
// (ValueRules.h); requests that are wrong throw SimError with a one-line
// message, a value the key may not take its kind ValueRefused.

#include <map>
#include <string>
#include <vector>

#include "DeviceCore.h"
#include "SensorTypes.h"

namespace vtsim {

struct Reading {
    u32 nKey;
    int32_t nValue;
    bool bStored;  // the current scheme's value; otherwise the ISP's
};

class DeviceParameters {
public:
    explicit DeviceParameters(DeviceCore& p_objCore) : m_objCore(p_objCore) {}

    // One parameter: the current scheme's value (the ISP's where the scheme
    // holds none); the ISP's own value; a setting, checked against the
    // adapted style, stored in the current scheme or (p_bCache false) only
    // sent to the ISP.
    Reading get(u32 p_nKey);
    int32_t readIsp(u32 p_nKey);
    void set(u32 p_nKey, int32_t p_nValue, bool p_bCache);
    // The "(key,value)" text interface.
    std::string getText(const std::string& p_strIds);
    void setText(const std::string& p_strText, bool p_bCache);
    std::vector<KeyVal> all();
    void restore(u32 p_nKey);
    void restoreAeMode();

    // Throws ValueRefused unless a front end may set the key to the value
    // (ValueRules.h); p_mapEarlier: the values of the same request before
    // it. The caller holds the core's value lock.
    void checkValue(u32 p_nKey, int32_t p_nValue, const std::map<u32, int32_t>& p_mapEarlier);

private:
    DeviceCore& m_objCore;
};

}  // namespace vtsim
