// Moving values between memory, the parameter files and the ISP: saving the
// current scheme, sending a stored value again, dropping unsaved changes,
// and the return to factory settings.

#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "ControllerLock.h"
#include "ControllerState.h"
#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigureParser.h"
#include "SchemeIndex.h"
#include "SensorFile.h"
#include "SensorFileInternal.h"
#include "SensorKeys.h"
#include "SensorReport.h"
#include "SystemInfoParser.h"
#include "sensor.h"

namespace {

/*
 * What a factory reset leaves on the flash: every user scheme's file holds
 * the factory records (scheme 0 enabled, the others disabled) and the
 * version file vouches for them.
 */
bool factorySetSaved(const KeyVal* p_pFactory, u32 p_nKeyValSum, u32 p_nSchemeSum, u32 p_nVersion)
{
    u32 nVersion = 0;
    if (getVersion(&nVersion) != 0 || nVersion != p_nVersion)
        return false;
    std::vector<KeyVal> vecExpected(p_pFactory, p_pFactory + p_nKeyValSum);
    std::vector<KeyVal> vecSaved(p_nKeyValSum);
    INT64 nBytes = static_cast<INT64>(sizeof(KeyVal)) * p_nKeyValSum;
    char szFileName[SNS_FILE_NAME_SIZE] = {0};
    for (u32 i = 0; i < p_nSchemeSum; ++i) {
        for (KeyVal& kv : vecExpected)
            if (kv.key == KEY_SCHEME_ENABLE)
                kv.value = i == 0 ? 1 : 0;
        snprintf(szFileName, sizeof(szFileName), SNS_PARAM_FILE_FORMAT, static_cast<int>(i));
        if (loadFromFile(szFileName, reinterpret_cast<char*>(vecSaved.data()), nBytes) != nBytes)
            return false;
        if (memcmp(vecSaved.data(), vecExpected.data(), static_cast<size_t>(nBytes)) != 0)
            return false;
    }
    return true;
}

}  // namespace

/*
 * Saves the current user scheme to its file after checking its window:
 * 0, the window's refusal (SNS_WINDOW_...; nothing written), or -1 when the
 * save failed (the file keeps its old contents). The default scheme has no
 * file, and before init there is nothing to save: 0; but while the start
 * found no scheme 0, the default scheme is in force for want of any user
 * scheme, and what the host set there can never be saved: -1. That lasts
 * until scheme 0 is saved (the flash took it again, the host made it
 * current): a start would find it then, and the default scheme is in
 * force as it is on any camera whose enabled windows leave the time out.
 *
 * A start keeps the saved schemes only when the version file vouches for
 * them, so a save that leaves it missing or wrong (removed, of another
 * version, a folder in its place) would be thrown away at the next start:
 * the version file is written first where it does not hold this library's
 * version, and flush fails, writing nothing, where it cannot be.
 */
int ISensorController::flush()
{
    OperationLock lock(*this, __FILE__, __LINE__);
    if (!isUserScheme(m_nCurScheme, g_stSysConf.nSchemeSum) || !isRunning())
        return isRunning() && schemeZeroLost() ? -1 : 0;
    int nCheck = paramCheck();
    if (nCheck != 0)
        return nCheck;
    bool bVersion = SNS_SUCCESS == keepVersion(m_nVersion);
    SNS_ASSERT_TEXT("SNS_SUCCESS == setVersion(m_nVersion)", bVersion, "m_nVersion(%d)\n", m_nVersion);
    if (!bVersion)
        return -1;
    char szFileName[SNS_FILE_NAME_SIZE] = {0};
    snprintf(szFileName, sizeof(szFileName), SNS_PARAM_FILE_FORMAT, m_nCurScheme);
    int nRet = keyValToFile(szFileName, m_ppUserKeyVal[m_nCurScheme], m_nKeyValSum);
    if (nRet == SNS_SUCCESS && m_nCurScheme == 0)
        noteSchemeZeroLost(false);
    return nRet;
}

/*
 * Sends the stored value of p_nKey to the ISP again through its handler,
 * without touching what is stored: undoes a change that reached the ISP
 * unstored. -1 when the current scheme holds no such key.
 */
int ISensorController::restore(int p_nKey)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    SNS_DEBUG("p_nKey(%d)\n", p_nKey);
    u32 nStored = 0;
    int nPos = -1;
    if (isRunning() && isSchemeIndex(m_nCurScheme))
        nPos = getKeyValFromCache(static_cast<u32>(m_nCurScheme), static_cast<u32>(p_nKey), nStored);
    if (nPos == -1) {
        SNS_ASSERT(-1 != nPos, "restore key(%d) failed! make sure it is sensor ui key \n", p_nKey);
        return -1;
    }
    KeyVal kv{static_cast<u32>(p_nKey), nStored};
    return lock.deliver(setParameters(&kv, 1, false));
}

// The stored exposure and focus modes again, after a lens operation set
// temporary ones; the focus mode only once the exposure mode is back.
bool ISensorController::restoreAeMode()
{
    if (restore(KEY_EXPOSE_MODE) != 0)
        return false;
    return restore(KEY_AUTO_FOCUS_MODE) == 0;
}

/*
 * Drops the unsaved changes of the current user scheme: its file is read
 * and the values that differ are applied and stored. True when they all
 * applied; false, with nothing reverted, when the file is missing or is
 * not a whole scheme file of this library. The default scheme, and a
 * controller before init, have nothing to revert.
 */
bool ISensorController::resetToLastParameters()
{
    SNS_DEBUG("\n");
    // The current scheme is read under the lock: the sensor thread may be
    // switching it.
    OperationLock lock(*this, __FILE__, __LINE__);
    if (!isUserScheme(m_nCurScheme, g_stSysConf.nSchemeSum) || !isRunning() || m_pstKeyValTmp == nullptr)
        return true;
    char szTmp[SNS_FILE_NAME_SIZE] = {0};
    snprintf(szTmp, sizeof(szTmp), SNS_PARAM_FILE_FORMAT, m_nCurScheme);
    // A file that cannot be read whole reverts nothing: part of a file, or
    // stale bytes, would leave a scheme that neither the file nor the user
    // ever held.
    bool bRead =
        schemeFromFile(szTmp, m_pstKeyValTmp, m_pFctKeyVal, m_nKeyValSum) == static_cast<int>(m_nKeyValSum);
    SNS_ASSERT_TEXT("SNS_SUCCESS == keyValFromFile(szTmp, m_pstKeyValTmp, m_nKeyValSum)", bRead,
                    "szTmp(%s), m_nKeyValSum(%d)\n", szTmp, m_nKeyValSum);
    if (!bRead)
        return false;
    BusyFlag reverting(*this, reverting_flag);
    int nRet = setParameters(m_pstKeyValTmp, m_nKeyValSum, true);
    reverting.lower();
    return lock.deliver(nRet == 0);
}

/*
 * The module configuration a factory reset restarts with: the one the host
 * gave, as kept by the configuration record, or at a high debug level the
 * device's module configuration file read afresh (falling back to the kept
 * one when the file lists no module for this hardware).
 */
ModuleConfigure ISensorController::restartConfigure()
{
    SNS_REPORTS_AS("resetParameters");
    ModuleConfigure objKept;
    objKept.setDetail(g_stSysConf.moduleConfig.detail);
    objKept.setModuleId(g_stSysConf.moduleConfig.moduleId);
    objKept.setParameters(g_stSysConf.moduleConfig.parameters);
    // The debug level at which debug prints show.
    if (!sensorPrintShown(SNS_PRINT_DBG))
        return objKept;

    MachineInfo objMachineInfo;
    SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", objMachineInfo);
    std::list<ModuleConfigure> lstConfigure;
    ModuleConfigureParser::parse("/hd1/moduleConfig/moduleConfig.xml", objMachineInfo.getHardwareModel(),
                                 objMachineInfo.getHardwareCode(), lstConfigure);
    SNS_ASSERT(!lstConfigure.empty());
    return lstConfigure.empty() ? objKept : lstConfigure.front();
}

/*
 * Back to factory settings: the factory values go to the ISP, every saved
 * scheme is deleted, and the controller is released and brought up again,
 * which writes every scheme file afresh. Scheme 0 is current afterwards and
 * the mode automatic. The whole reset holds the controller lock and the
 * scheme table lock; the sensor thread keeps running, its passes held off
 * by the latter, so the reset waits for no notification under way. False
 * before init, when there is nothing to reset, and when the factory set
 * did not reach the flash; a start after that, or after a reset cut short,
 * still rebuilds every scheme from the factory values.
 */
bool ISensorController::resetParameters()
{
    OperationLock lock(*this, OperationLock::Reset, __FILE__, __LINE__);
    SNS_DEBUG("resetting\n");
    if (!isRunning())
        return false;
    BusyFlag resetting(*this, resetting_flag);
    switch_to(static_cast<int>(g_stSysConf.nSchemeSum));
    // The version file goes first, for good: a start that finds none
    // rebuilds every scheme from the factory values, so a reset cut short
    // after this line, by a crash or a power cut, ends as a whole one at
    // the next start, never as a mix of factory and saved schemes.
    bool bReset = SNS_SUCCESS == removeVersion();
    SNS_ASSERT_TEXT("SNS_SUCCESS == removeVersion()", bReset, "file_name(%s)\n", SNS_VERSION_FILE);
    removeSavedSchemes();
    uinit();
    ModuleConfigure objModuleConfigure = restartConfigure();
    SNS_ASSERT(init(objModuleConfigure));
    bReset = bReset && factorySetSaved(m_pFctKeyVal, m_nKeyValSum, g_stSysConf.nSchemeSum, m_nVersion);
    // Scheme 0 is current after a reset, and the ISP must hold it. After a
    // whole reset it holds the factory values already and nothing is sent;
    // after one that failed (a flash that kept the saved schemes, or took
    // no new ones) the store holds what the files hold, and what of it
    // differs from the factory values goes out now.
    if (isSchemeIndex(0))
        switch_to(0);
    else
        m_nCurScheme = 0;
    resetting.lower();
    lock.deliver();
    return bReset;
}
