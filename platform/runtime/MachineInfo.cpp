/*
 * Keeps a device type and two hardware strings as plain values, stored unchecked and without a
 * lock, so threads sharing one object must synchronise themselves.
 */
#include "MachineInfo.h"

// Until the setters run, the type reads DEVICE_TYPE_UNKNOWN and both strings are empty.
MachineInfo::MachineInfo() : m_nDeviceType(DEVICE_TYPE_UNKNOWN) {}

int MachineInfo::getDeviceType() const { return m_nDeviceType; }
std::string MachineInfo::getHardwareModel() const { return m_strHardwareModel; }
std::string MachineInfo::getHardwareCode() const { return m_strHardwareCode; }

void MachineInfo::setDeviceType(int p_nDeviceType) { m_nDeviceType = p_nDeviceType; }
void MachineInfo::setHardwareModel(const std::string& p_strHardwareModel)
{
    m_strHardwareModel = p_strHardwareModel;
}
void MachineInfo::setHardwareCode(const std::string& p_strHardwareCode)
{
    m_strHardwareCode = p_strHardwareCode;
}
