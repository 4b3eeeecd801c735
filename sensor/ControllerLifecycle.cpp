// Lifecycle of the controller: construction, the start-up sequence init
// (configuration, factory values, the scheme table and its files, the
// key-command table, the first scheme, the sensor thread), uinit and
// destruction.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "ControllerLayout.h"
#include "ControllerLock.h"
#include "ControllerState.h"
#include "IspRecord.h"
#include "GThread.h"
#include "ISensorController.h"
#include "MemHistory.h"
#include "SensorDnaStyle.h"
#include "SensorFile.h"
#include "SensorFileInternal.h"
#include "SensorKeys.h"
#include "SensorReport.h"
#include "sensor.h"

namespace {

constexpr u32 kParameterSetVersion = 8;

/*
 * A style that gives a key twice gives every scheme a record of it at each
 * place. Every application sends them in turn and the ISP keeps the last,
 * while the store writes each to the first: what a scheme shows depends on
 * which records went out, and a set of such a key is lost at the next
 * start. The factory file check names such a style; a camera that runs
 * one says so at its start, once per repeated record, and runs as before.
 */
void reportRepeatedKeys(const KeyVal* p_pFactory, u32 p_nCount)
{
    SNS_REPORTS_AS("init");
    for (u32 i = 1; i < p_nCount; ++i)
        for (u32 j = 0; j < i; ++j) {
            if (p_pFactory[j].key != p_pFactory[i].key)
                continue;
            SNS_ASSERT_TEXT(
                "every key once in the factory values", false,
                "key(%u) at record %u and %u: the ISP keeps the last, the store writes the first, and a "
                "set of it is lost at the next start\n",
                p_pFactory[i].key, j, i);
            break;
        }
}

}  // namespace

ISensorController::ISensorController()
    : m_pSensorThread(nullptr), m_nLastScheme(-1), m_nCurScheme(-1), m_nParamMode(1), m_ppUserKeyVal(nullptr),
      m_pstKeyValTmp(nullptr), m_pFctKeyVal(nullptr), m_nKeyValSum(0), m_pKeyCmdMap(nullptr),
      m_nVersion(kParameterSetVersion), m_pVideoStreamModule(nullptr), m_nFlags(0)
{
    function<int> objBody(bind_funcobj(&ISensorController::sensorThread, this));
    m_pSensorThread =
        trackedCreate<GThread>(__FILE__, __LINE__, objBody, "SensorThread", function<int>(&GThread::emptyFun),
                               function<int>(&GThread::emptyFun));
    m_nFlags.store(0);
}

ISensorController::~ISensorController()
{
    if (m_pSensorThread == nullptr)
        return;
    raiseFlag(uniniting_flag);
    endSensorThread("~ISensorController");
    delete m_pSensorThread;
    m_pSensorThread = nullptr;
}

/*
 * Ends the sensor thread for uinit or the destructor: passes switch nothing
 * once uniniting_flag is raised; the pass under way, if any, ends with what
 * it delivers. That may wait on the video module's callback, so a callback
 * that waits for a lock the caller holds is reported after a few seconds
 * (VideoStreamModule.h states the rule), and waited for further. The
 * result of the stop is given; it stops the thread only after its pass.
 */
bool ISensorController::endSensorThread(const char* p_szCaller)
{
    // A pass that tested the flag before it was raised holds this lock and
    // has counted itself as under way.
    {
        std::lock_guard<std::mutex> schemeLock(schemeTableMutex());
    }
    VideoNotices::awaitPassEnd(p_szCaller);
    return m_pSensorThread->stop();
}

/*
 * The scheme table: one block of (nSchemeSum + 1) x m_nKeyValSum records and
 * the pointers into it, the default scheme last. False, with no table and
 * no records, when the size does not fit or memory cannot be had.
 */
bool ISensorController::allocSchemeTable()
{
    SNS_REPORTS_AS("init");
    unsigned long long nSchemes = static_cast<unsigned long long>(g_stSysConf.nSchemeSum) + 1;
    unsigned long long nRecords = nSchemes * m_nKeyValSum;
    bool bFits = nSchemes <= SIZE_MAX / sizeof(KeyVal*) && nRecords <= SIZE_MAX / sizeof(KeyVal);
    KeyVal* pBlock = bFits ? new (std::nothrow) KeyVal[nRecords > 0 ? nRecords : 1] : nullptr;
    m_ppUserKeyVal = pBlock ? new (std::nothrow) KeyVal*[nSchemes] : nullptr;
    SNS_ASSERT(NULL != m_ppUserKeyVal, "nSchemeSum(%u) m_nKeyValSum(%u)\n", g_stSysConf.nSchemeSum,
               m_nKeyValSum);
    if (m_ppUserKeyVal == nullptr) {
        delete[] pBlock;
        return false;
    }
    for (unsigned long long i = 0; i < nSchemes; ++i)
        m_ppUserKeyVal[i] = pBlock + i * m_nKeyValSum;
    return true;
}

/*
 * Every user scheme from its file; a missing file is first written from the
 * factory values, scheme 0 enabled and the others disabled. Records a file
 * does not supply (short, unreadable, or not a scheme file of this library)
 * keep the factory values. The temporary file of a save cut short is
 * removed first. False when scheme 0 could be neither read nor created.
 */
bool ISensorController::loadUserSchemes()
{
    u32 nSchemeSum = g_stSysConf.nSchemeSum;
    KeyVal* pDefault = m_ppUserKeyVal[nSchemeSum];
    char szFileName[SNS_FILE_NAME_SIZE] = {0};
    bool bSchemeZero = true;
    removeLeftoverSave(SNS_VERSION_FILE);
    for (u32 i = 0; i < nSchemeSum; ++i) {
        snprintf(szFileName, sizeof(szFileName), SNS_PARAM_FILE_FORMAT, static_cast<int>(i));
        removeLeftoverSave(szFileName);
        if (access(szFileName, F_OK) != 0) {
            if (i == 0) {
                setKeyValToCache(nSchemeSum, KEY_SCHEME_ENABLE, 1, true);
                keyValToFile(szFileName, pDefault, m_nKeyValSum);
                setKeyValToCache(nSchemeSum, KEY_SCHEME_ENABLE, 0, true);
            } else {
                keyValToFile(szFileName, pDefault, m_nKeyValSum);
            }
        }
        memcpy(static_cast<void*>(m_ppUserKeyVal[i]), pDefault, sizeof(KeyVal) * m_nKeyValSum);
        int nRecords = schemeFromFile(szFileName, m_ppUserKeyVal[i], pDefault, m_nKeyValSum);
        if (i == 0)
            bSchemeZero = nRecords >= 0;
    }
    return bSchemeZero;
}

// Between a completed init and uinit: the scheme table exists and is whole.
bool ISensorController::isRunning() const { return m_ppUserKeyVal != nullptr && !flagSet(initing_flag); }

void ISensorController::releaseSchemeTable()
{
    if (m_ppUserKeyVal != nullptr)
        delete[] m_ppUserKeyVal[0];
    delete[] m_ppUserKeyVal;
    m_ppUserKeyVal = nullptr;
}

/*
 * Brings the controller up from the module configuration. Every failed step
 * is reported and the sequence goes on with what the step left; returns
 * true. Returns after the scheme for the present time has been applied,
 * which takes at least the thread's one-second wait.
 */
bool ISensorController::init(const ModuleConfigure& p_objModuleConfigure)
{
    raiseFlag(initing_flag);
    lowerFlag(inited_flag);

    SNS_ASSERT(SNS_SUCCESS == initSysConf(p_objModuleConfigure, &g_stSysConf));
    publishSensorType(g_stSysConf.moduleConfig.moduleId);

    m_nKeyValSum = 0;
    m_pFctKeyVal = new (std::nothrow) KeyVal[SNS_FCT_KEYVAL_MAX];
    SNS_ASSERT(NULL != m_pFctKeyVal, "m_nKeyValSum(%d)\n", m_nKeyValSum);
    if (m_pFctKeyVal != nullptr)
        SNS_ASSERT(SNS_SUCCESS == getFctData(g_stSysConf.szUIStyle, m_pFctKeyVal, &m_nKeyValSum),
                   "m_nKeyValSum(%d)\n", m_nKeyValSum);
    // getFctData stops at the buffer's capacity; a larger count is never used.
    if (m_nKeyValSum > SNS_FCT_KEYVAL_MAX)
        m_nKeyValSum = SNS_FCT_KEYVAL_MAX;

    bool bTable = allocSchemeTable();
    SNS_DEBUG("m_nKeyValNum(%d)\n", m_nKeyValSum);
    if (bTable)
        memcpy(static_cast<void*>(m_ppUserKeyVal[g_stSysConf.nSchemeSum]), m_pFctKeyVal,
               sizeof(KeyVal) * m_nKeyValSum);
    else
        m_nKeyValSum = 0;
    delete[] m_pFctKeyVal;
    m_pFctKeyVal = bTable ? m_ppUserKeyVal[g_stSysConf.nSchemeSum] : nullptr;
    // Said once at a start, not again at a reset's restart.
    if (!flagSet(resetting_flag))
        reportRepeatedKeys(m_pFctKeyVal, m_nKeyValSum);
    // Nothing is known of the ISP at a start, so the first pass sends every
    // key; within a reset the ISP still holds what it was sent.
    ispRecord().reset(m_pFctKeyVal, m_nKeyValSum, flagSet(resetting_flag));

    // A version file written by another library, or none, means the saved
    // schemes do not fit this parameter set: they are rebuilt below. Within
    // a factory reset the reset itself has just removed the version file and
    // every saved scheme, so there is nothing to warn of nor to remove.
    u32 nLocalVersion = 0;
    bool bVersionRead = getVersion(&nLocalVersion) == 0;
    if (!bVersionRead)
        nLocalVersion = 0;
    if (!flagSet(resetting_flag) && (!bVersionRead || nLocalVersion != m_nVersion)) {
        SNS_WARN("check the sensor version,   local(%u) --> libvistune.so(%u), source the cmd: rm -rf "
                 "/mnt/mtd/code/config*/sensor*\n",
                 nLocalVersion, m_nVersion);
        removeSavedSchemes();
    }

    // Without scheme 0 (a file of foreign bytes or a folder in its place, a
    // flash that takes no file) the clock selects the default scheme, which
    // stores nothing: the host's sets would be lost at every start. Said
    // once here; flush refuses meanwhile.
    bool bSchemeZero = !bTable || loadUserSchemes();
    noteSchemeZeroLost(!bSchemeZero);
    SNS_ASSERT_TEXT("SNS_SUCCESS == keyValFromFile(szFileName, m_ppUserKeyVal[0], m_nKeyValSum)", bSchemeZero,
                    "file_name(/mnt/mtd/code/config_file/sensor0.cfg): scheme 0 can be neither read nor "
                    "created; the default scheme is in force and nothing set can be saved\n");
    SNS_ASSERT(SNS_SUCCESS == setVersion(m_nVersion), "m_nVersion(%d)\n", m_nVersion);

    buildKeyCmdMap();
    m_pstKeyValTmp = new (std::nothrow) KeyVal[m_nKeyValSum > 0 ? m_nKeyValSum : 1];
    SNS_ASSERT(NULL != m_pstKeyValTmp, "m_nKeyValSum(%d)\n", m_nKeyValSum);

    sensorThread();
    // Within a reset the thread runs on; it is never stopped for one.
    if (!insideSchemePass() && !OperationLock::insideReset())
        SNS_ASSERT(m_pSensorThread->start());

    lowerFlag(initing_flag);
    raiseFlag(inited_flag);
    SNS_DEBUG("ISensorController::initSensor  success\n");
    return true;
}

/*
 * Stops the thread and releases what init built. inited_flag, the version,
 * the video module and the table's row count stay. Within a factory reset
 * the thread runs on: the reset holds the scheme table lock, which keeps
 * its passes away from what is released and rebuilt.
 */
void ISensorController::uinit()
{
    raiseFlag(uniniting_flag);
    if (!insideSchemePass() && !OperationLock::insideReset())
        SNS_ASSERT_TEXT("m_pSensorThread->stop()", endSensorThread("uinit"));

    delete[] m_pstKeyValTmp;
    m_pstKeyValTmp = nullptr;
    delete[] m_pKeyCmdMap;
    m_pKeyCmdMap = nullptr;
    g_pKeyCmdMap = nullptr;
    releaseSchemeTable();
    uinitSysConf(&g_stSysConf);

    m_nKeyValSum = 0;
    m_pFctKeyVal = nullptr;
    m_nParamMode = 1;
    m_nLastScheme = -1;
    m_nCurScheme = -1;
    lowerFlag(uniniting_flag);
}
