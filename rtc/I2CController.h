#pragma once
// Byte-wise register access to I2C slaves through the Linux i2c-dev
// interface. Users hold a controller as SafePointer<I_I2CController>.

#include <cstdint>
#include <string>

#include "KelMutex.h"

class I_I2CController {
public:
    virtual ~I_I2CController() {}
    virtual bool openDevice() = 0;
    virtual void closeDevice() = 0;
    virtual bool writeReg(int p_nSlaveAddress, uint8_t p_nReg, uint8_t p_nValue) = 0;
    virtual bool readReg(int p_nSlaveAddress, uint8_t p_nReg, uint8_t* p_pValue) = 0;

    std::string m_strDeviceName;  // set by the creator; the bus opened is always "/dev/i2c-2"
};

class I2CController : public I_I2CController {
public:
    I2CController();
    ~I2CController() override;
    I2CController(const I2CController&) = delete;
    I2CController& operator=(const I2CController&) = delete;

    bool openDevice() override;
    void closeDevice() override;
    bool writeReg(int p_nSlaveAddress, uint8_t p_nReg, uint8_t p_nValue) override;
    bool readReg(int p_nSlaveAddress, uint8_t p_nReg, uint8_t* p_pValue) override;

private:
    bool selectSlave(int p_nSlaveAddress);

    KelMutex m_mutex;  // serialises the four operations; nothing else locks under it
    int32_t m_nFd;
    bool m_bOpened;
};
