#pragma once
// The factory description of the device (provided by the device's runtime
// library, not by libtechnic).

#include <string>

#include "VtExport.h"

class VT_EXPORT MachineInfo {
public:
    static const int DEVICE_TYPE_UNKNOWN = 0;

    MachineInfo();

    // 1 camera, 4 dome; DEVICE_TYPE_UNKNOWN until parsed.
    int getDeviceType() const;
    std::string getHardwareModel() const;
    std::string getHardwareCode() const;

    void setDeviceType(int p_nDeviceType);
    void setHardwareModel(const std::string& p_strHardwareModel);
    void setHardwareCode(const std::string& p_strHardwareCode);

private:
    int m_nDeviceType;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};
