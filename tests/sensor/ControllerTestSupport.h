#pragma once
// The world of the controller tests: a private device with factory files, a
// simulated ISP with a small known profile, a fixed device clock and fast
// thread passes, and a video module that records what it is told.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DeviceSandbox.h"
#include "ISensorController.h"
#include "IspSim.h"
#include "ModuleConfigure.h"
#include "RuntimeControl.h"
#include "SensorKeys.h"
#include "StyleTestSupport.h"
#include "sensor.h"

namespace vt {

// A small settings page: the scheme window first, then a few plain keys, the
// special handlers' keys, the exposure and focus modes, two one-shot actions
// and the day/night pairs.
const char* const kTinyStyle = R"(<S>
  <Tab key="scheme">
    <P id="8000" value="0"/><P id="8001" value="0"/><P id="8002" value="0"/>
    <P id="8003" value="24"/><P id="8004" value="0"/>
  </Tab>
  <Tab key="image">
    <P id="34" value="50"/><P id="2337" value="50"/><P id="2353" value="50"/><P id="2321" value="50"/>
    <P id="2384" value="0"/><P id="2385" value="0"/><P id="2368" value="0"/><P id="2416" value="0"/>
    <P id="2436" value="0"/>
  </Tab>
  <Tab key="exposure"><P id="16" value="0"/><P id="1536" value="0"/></Tab>
  <Tab key="lens"><P id="17" value="0"/><P id="1539" value="0"/></Tab>
  <Tab key="daynight">
    <P id="145" value="60"/><P id="146" value="30"/>
    <P id="149" value="18"/><P id="150" value="0"/><P id="151" value="6"/><P id="152" value="30"/>
  </Tab>
</S>)";

// The factory records of that style, in its order.
inline std::vector<KeyVal> tinyFactory()
{
    return {{8000, 0},  {8001, 0}, {8002, 0}, {8003, 24}, {8004, 0}, {34, 50},  {2337, 50}, {2353, 50},
            {2321, 50}, {2384, 0}, {2385, 0}, {2368, 0},  {2416, 0}, {2436, 0}, {16, 0},    {1536, 0},
            {17, 0},    {1539, 0}, {145, 60}, {146, 30},  {149, 18}, {150, 0},  {151, 6},   {152, 30}};
}

// The factory records with a window: enabled or not, from start to end.
inline std::vector<KeyVal> tinyScheme(u32 p_nEnable, u32 p_nStartHour, u32 p_nStartMin, u32 p_nEndHour,
                                      u32 p_nEndMin)
{
    std::vector<KeyVal> vecKeyVal = tinyFactory();
    const u32 nWindow[] = {p_nEnable, p_nStartHour, p_nStartMin, p_nEndHour, p_nEndMin};
    for (u32 i = 0; i < 5; ++i)
        vecKeyVal[i].value = nWindow[i];
    return vecKeyVal;
}

// No dynamic commands: the factory values are the style's own.
const char* const kTinyProfile = "version TINY-1\n";

const char* const kStyleFile = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
const char* const kDiversityFile = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
const char* const kMachineInfoFile = "/mnt/mtd/code/factory_setting/machineinfo.ini";
const char* const kVersionFile = "/mnt/mtd/code/config_file/snsversion.cfg";
const char* const kDebugSign = "/mnt/mtd/sign/Debug.sign";

inline std::string schemeFile(int p_nScheme)
{
    return "/mnt/mtd/code/config_file/sensor" + std::to_string(p_nScheme) + ".cfg";
}

// The folders of the camera's flash and a camera's factory files.
inline void layDevice(const std::string& p_strStyle, const std::string& p_strDiversity = "<None/>")
{
    ASSERT_TRUE(makeDirs("/mnt/mtd/code/config_file"));
    ASSERT_TRUE(makeDirs("/mnt/mtd/code/factory_setting"));
    ASSERT_TRUE(makeDirs("/mnt/mtd/log"));
    ASSERT_TRUE(makeDirs("/mnt/mtd/sign"));
    ASSERT_TRUE(makeDirs("/hd1/moduleConfig/sensorConfig/style"));
    ASSERT_TRUE(makeDirs("/hd1/moduleConfig/sensorConfig/styleDiversity"));
    ASSERT_TRUE(
        writeFile(kMachineInfoFile, "[machine]\ndevicetype=1\nhardwaremodel=VTC-T\nhardwarecode=HW1\n"));
    ASSERT_TRUE(writeFile(kStyleFile, p_strStyle));
    ASSERT_TRUE(writeFile(kDiversityFile, p_strDiversity));
}

inline void layShippedDevice()
{
    layDevice(readFile(sourcePath("data/device/Style.xml")),
              readFile(sourcePath("data/device/StyleDiversity.xml")));
    ASSERT_TRUE(copyFile(sourcePath("data/device/machineinfo.ini"), kMachineInfoFile));
}

inline ModuleConfigure moduleConfigure(const std::string& p_strDetail)
{
    ModuleConfigure objConfigure;
    objConfigure.setModuleId(17);
    objConfigure.setDetail(p_strDetail);
    objConfigure.setParameters("bus=i2c-0)");
    return objConfigure;
}

inline LocalTimeRecord clockAt(int p_nHour, int p_nMinute)
{
    LocalTimeRecord stTime{};
    stTime.year = 2026;
    stTime.month = 12;
    stTime.day = 20;
    stTime.hour = static_cast<uint16_t>(p_nHour);
    stTime.minute = static_cast<uint16_t>(p_nMinute);
    return stTime;
}

// The shipped camera: the factory files of data/device and the S2M's
// ISP, the clock at noon and thread passes a hundred times faster.
inline void layShippedCamera()
{
    clearDevice();
    layShippedDevice();
    std::string strError;
    ASSERT_TRUE(isp_sim::loadProfile(sourcePath("data/device/S2M.profile"), &strError)) << strError;
    RuntimeControl::setWaitScale(0.01);
    RuntimeControl::setDeviceTimeFixed(clockAt(12, 0));
}

// (command, first word) of every SET the ISP received, oldest first.
// (ISP command, value) pairs, as the tests compare what was sent.
using Sets = std::vector<std::pair<int32_t, uint32_t>>;

// Polls for up to p_dSeconds real seconds.
template <class Condition> bool eventually(Condition p_fnCondition, double p_dSeconds = 5)
{
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_dSeconds);
    while (std::chrono::steady_clock::now() < tEnd) {
        if (p_fnCondition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return p_fnCondition();
}

inline Sets sentSets()
{
    std::vector<std::pair<int32_t, uint32_t>> vecSent;
    for (const isp_sim::Call& call : isp_sim::callLog())
        if (call.option == IA_CMD_OPT_SET)
            vecSent.emplace_back(call.cmd, call.inWord(0));
    return vecSent;
}

// The commands of those SETs only.
inline std::vector<int32_t> sentCommands()
{
    std::vector<int32_t> vecCmds;
    for (const auto& sent : sentSets())
        vecCmds.push_back(sent.first);
    return vecCmds;
}

// The records of a scheme file, as the bytes lie on the flash.
inline std::vector<KeyVal> readScheme(const std::string& p_strPath)
{
    std::string strBytes = readFile(p_strPath);
    std::vector<KeyVal> vecKeyVal(strBytes.size() / sizeof(KeyVal));
    memcpy(vecKeyVal.data(), strBytes.data(), vecKeyVal.size() * sizeof(KeyVal));
    return vecKeyVal;
}

inline void writeScheme(const std::string& p_strPath, const std::vector<KeyVal>& p_vecKeyVal)
{
    std::string strBytes(reinterpret_cast<const char*>(p_vecKeyVal.data()),
                         p_vecKeyVal.size() * sizeof(KeyVal));
    ASSERT_TRUE(writeFile(p_strPath, strBytes));
}

inline void writeVersion(u32 p_nVersion)
{
    ASSERT_TRUE(writeFile(kVersionFile, std::string(reinterpret_cast<const char*>(&p_nVersion), 4)));
}

inline u32 valueOf(const std::vector<KeyVal>& p_vecKeyVal, u32 p_nKey)
{
    for (const KeyVal& kv : p_vecKeyVal)
        if (kv.key == p_nKey)
            return kv.value;
    ADD_FAILURE() << "no key " << p_nKey;
    return 0;
}

inline void setValue(std::vector<KeyVal>& p_vecKeyVal, u32 p_nKey, u32 p_nValue)
{
    for (KeyVal& kv : p_vecKeyVal)
        if (kv.key == p_nKey)
            kv.value = p_nValue;
}

// A host video module that records every notification.
class RecordingVideo : public VideoStreamModule {
public:
    int notifySensorParam(int p_nKey, int p_nValue) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_vecCalls.emplace_back(p_nKey, p_nValue);
        return m_nResult;
    }
    std::vector<std::pair<int, int>> calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_vecCalls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_vecCalls.clear();
    }
    void failWith(int p_nResult)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_nResult = p_nResult;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_vecCalls;
    int m_nResult = 0;
};

// A device with the small style, the ISP at its profile, the clock at noon
// and thread passes a hundred times faster than on the camera.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        clearDevice();
        layDevice(kTinyStyle);
        std::string strError;
        ASSERT_TRUE(isp_sim::loadProfileText(kTinyProfile, &strError)) << strError;
        RuntimeControl::setWaitScale(0.01);
        RuntimeControl::setDeviceTimeFixed(clockAt(12, 0));
    }

    void TearDown() override
    {
        if (m_bInited)
            m_objController.uinit();
    }

    // init with the given detail text; what it printed is kept.
    void start(const std::string& p_strDetail = "max_scheme=2)")
    {
        bool bResult = false;
        m_strInitOut = captureStdout([&] { bResult = m_objController.init(moduleConfigure(p_strDetail)); });
        EXPECT_TRUE(bResult);
        m_bInited = true;
    }

    void stop()
    {
        m_objController.uinit();
        m_bInited = false;
    }

    // Manual mode: the thread's passes leave the scheme table alone, so a
    // test may call the unlocked members directly.
    void manual() { ASSERT_TRUE(m_objController.setParamMode(0)); }

    // init, manual mode, and an empty ISP call log: the usual start of a
    // test that looks at what one operation sends.
    void startManual()
    {
        start();
        manual();
        isp_sim::clearCallLog();
    }

    u32 cached(int p_nScheme, u32 p_nKey)
    {
        u32 nVal = 0xDEADBEEF;
        EXPECT_LE(0, m_objController.getKeyValFromCache(static_cast<u32>(p_nScheme), p_nKey, nVal))
            << "scheme " << p_nScheme << " key " << p_nKey;
        return nVal;
    }

    int currentScheme()
    {
        int nScheme = -2;
        EXPECT_TRUE(m_objController.getParamScheme(nScheme));
        return nScheme;
    }

    ISensorController m_objController;
    bool m_bInited = false;
    std::string m_strInitOut;
};

}  // namespace vt
