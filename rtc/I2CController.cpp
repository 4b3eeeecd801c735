#include "I2CController.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "SystemLogger.h"

// The RTC sits on bus 2 of the camera, whatever name the creator gave.
static const char* const kBusDevice = "/dev/i2c-2";

I2CController::I2CController() : m_nFd(0), m_bOpened(false) {}

I2CController::~I2CController() { closeDevice(); }

bool I2CController::openDevice()
{
    KelMutexLocker lock(m_mutex, "I2CController", 31);
    if (m_bOpened) {
        puts("i2c device has been opened !");
        return true;
    }
    // Descriptor 0 is the bus when the program was started without standard input.
    m_nFd = open(kBusDevice, O_RDWR);
    if (m_nFd >= 0) {
        m_bOpened = true;
        return true;
    }
    puts("error open i2c Device failed!");
    writeSystemLog("LowLevel", "open i2c Device failed", "I2CController", 44);
    return false;
}

void I2CController::closeDevice()
{
    KelMutexLocker lock(m_mutex, "I2CController", 80);
    if (!m_bOpened) {
        puts("i2c device has been closeed !");
        return;
    }
    if (close(m_nFd) != 0) {
        puts("error close i2c Device failed!");
        return;
    }
    m_bOpened = false;
}

// The address is forced even when a kernel driver has claimed the slave;
// selecting it before every access lets several slaves share the bus.
bool I2CController::selectSlave(int p_nSlaveAddress)
{
    if (ioctl(m_nFd, I2C_SLAVE_FORCE, p_nSlaveAddress) < 0) {
        printf("wrong slave address! %d\n", errno);
        return false;
    }
    return true;
}

bool I2CController::writeReg(int p_nSlaveAddress, uint8_t p_nReg, uint8_t p_nValue)
{
    KelMutexLocker lock(m_mutex, "I2CController", 166);
    if (!selectSlave(p_nSlaveAddress))
        return false;
    uint8_t message[2] = {p_nReg, p_nValue};
    if (write(m_nFd, message, sizeof message) != sizeof message) {
        printf("write i2c error %d! \n", errno);
        return false;
    }
    return true;
}

// Two transactions with a stop between them: the register number, then
// the byte. The chip keeps its register pointer across the stop.
bool I2CController::readReg(int p_nSlaveAddress, uint8_t p_nReg, uint8_t* p_pValue)
{
    KelMutexLocker lock(m_mutex, "I2CController", 100);
    if (!selectSlave(p_nSlaveAddress))
        return false;
    if (write(m_nFd, &p_nReg, 1) != 1) {
        printf("write i2c error %d! \n", errno);
        return false;
    }
    if (read(m_nFd, p_pValue, 1) != 1) {
        printf("read i2c error %d! \n", errno);
        return false;
    }
    return true;
}
