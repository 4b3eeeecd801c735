#pragma once
// ISensorController: the one object through which the camera application
// controls the image sensor's parameters. The host constructs one per
// process, may hand it its video stream module, calls init once with its
// module configuration, calls the public operations from any thread, and
// ends with uinit and destruction.
//
// The host allocates the object: its size and the offsets of its members
// are those of the data members below, in this order, and nothing else
// (ControllerLayout.h checks them in the build). What the controller needs
// beyond them lives outside the object, once per process.
//
// Threads. Most public operations hold the controller lock for their
// whole body; the sensor thread switches schemes in the background. The
// lens, PTZ and status pass-throughs, getDNMode and getCameraVerInf take no
// lock, so the ISP library (ia_ioctrl) is called from several threads at
// once: from those, from the locked operations and from the sensor thread.
// No lock of the library is held while the host's video module is called;
// it is told what the ISP took, in the order the ISP took it
// (VideoStreamModule.h says what the module may do).
//
// The key-command table the host sees through g_pKeyCmdMap is freed by
// uinit and rebuilt by init, so also by resetParameters: a host that reads
// it must not do so while a reset may run.
//
// Where the definitions live:
//   ControllerLifecycle.cpp  constructor, init, uinit, destructor
//   ControllerKeyCmdTable.cpp the key-command table and its lookup
//   ControllerApply.cpp      setParameters, the value cache, doIaCmd, video
//   ControllerSchemes.cpp    schemes, modes, time windows, the sensor thread
//   ControllerHandlers.cpp   the special key handlers and getDNMode
//   ControllerText.cpp       parameters one by one and as "(key,value)" texts
//   ControllerPersistence.cpp flush, restore, revert and factory reset
//   ControllerLens.cpp       lens, PTZ and status pass-throughs
//   ControllerUiTexts.cpp    the UI style, language texts and camera version
//   ControllerNotices.cpp    notifications to the video module
//   ControllerLock.cpp       the one scope of locks and notifications
//   ControllerState.cpp      the state kept outside the object
//   IspRecord.cpp            what the ISP was last sent

#include <atomic>
#include <string>
#include <vector>

#include "ModuleConfigure.h"
#include "KelMutex.h"
#include "SensorTypes.h"
#include "VideoStreamModule.h"
#include "VtExport.h"
#include "ia_ioctrl.h"

// What paramCheck, and so flush, answers for a scheme's time window that
// it refuses; nothing is saved then.
#define SNS_WINDOW_START_LATE 505  // the start is after 24:00
#define SNS_WINDOW_END_LATE 506  // the end is after 24:00
#define SNS_WINDOW_INVERTED 507  // the start is not before the end

class GThread;
struct keycmd;

class VT_EXPORT ISensorController {
public:
    // Bits of m_nFlags.
    enum : u32 {
        initing_flag = 1u << 0,
        uniniting_flag = 1u << 1,
        inited_flag = 1u << 2,
        resetting_flag = 1u << 3,
        reverting_flag = 1u << 4,
        switching_flag = 1u << 5,
    };
    // Reset, revert and switch hold the sensor thread back from switching.
    static constexpr u32 busy_flags = resetting_flag | reverting_flag | switching_flag;
    // One-shot user actions are dropped while any of these is set.
    static constexpr u32 user_action_blocked_flags = initing_flag | busy_flags;

    // Signature of every key handler: ISP command, direction, value.
    typedef int (ISensorController::*KeyHandler)(u32 p_nKey, u32 p_nDir, void* p_pVal);

    ISensorController();
    ~ISensorController();
    ISensorController(const ISensorController&) = delete;
    ISensorController& operator=(const ISensorController&) = delete;

    // Lifecycle.
    bool init(const ModuleConfigure& p_objModuleConfigure);
    void uinit();

    // Key-command table.
    int findFromKeyCmdMap(const keycmd* p_pKeyCmdMap, u32 p_nKey, keycmd& p_stKeyCmd);

    // Parameter application and the value cache.
    int setParameters(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bCache);
    int setKeyValToCache(u32 p_nScheme, u32 p_nKey, u32 p_nVal, bool p_bForce);
    int getKeyValFromCache(u32 p_nScheme, u32 p_nKey, u32& p_nVal);
    bool isKeyValNewest(const KeyVal& kv);
    int doIaCmd(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doIaCmd_User(u32 p_nKey, u32 p_nDir, void* p_pVal);
    void setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule);
    int notifyToVideo(int p_nKey, int p_nValue);

    // Schemes, modes and the sensor thread.
    bool setParamScheme(int p_nScheme);
    bool getParamScheme(int& p_nScheme);
    bool setParamMode(int p_nMode);
    bool getParamMode(int& p_nMode);
    int judgeCurScheme(int& nScheme);
    int paramCheck();
    int switch_to(int nScheme);
    int sensorThread();

    // Special key handlers.
    int doHwdr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doImageAdjust(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDIS(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doMirror(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doBeaway(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNThr(u32 p_nKey, u32 p_nDir, void* p_pVal);
    int doDNTime(u32 p_nKey, u32 p_nDir, void* p_pVal);
    bool getDNMode(int& p_nMode);

    // Parameters one by one and as text.
    bool parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecIds);
    bool getParameter(int p_nKey, int& p_nVal);
    bool getMirrorValue(int& p_nVal);
    int setParameter(int p_nKey, int p_nVal, bool p_bCache);
    int setParameters(const std::string& p_strParameters, bool p_bCache);
    bool getParameters(const std::string& p_strIds, std::string& p_strOut);
    bool getAllParameters(std::string& p_strOut);

    // Persistence, restore and reset.
    int flush();
    int restore(int p_nKey);
    bool restoreAeMode();
    bool resetToLastParameters();
    bool resetParameters();

    // Lens, PTZ and status pass-throughs.
    bool focusFar();
    bool focusNear();
    bool irisUp();
    bool irisDown();
    bool zoomIn();
    bool zoomOut();
    bool setZoomValue(int p_nPosition);
    bool getZoomValue(int& p_nPosition, int& p_nRatio);
    bool setFocusValue(int p_nPosition);
    bool getFocusValue(int& p_nPosition);
    bool setFocusMode(int p_nMode);
    bool getFocusMode(int& p_nMode);
    bool setPTZRunState(int p_nState);
    bool getCmdExecStatus(int p_nCmd, int& p_nValue);
    int getSensorType();
    bool getSensorStatus();
    void printDebugMsg();

    // UI description texts.
    std::string getUIStyleFile();
    std::string getUICommonFile(int nLanguageId);
    std::string getUILanguageFile(int nLanguageId);
    bool getCameraVerInf(std::string& p_strVersion);

private:
    friend struct ISensorControllerLayout;
    class OperationLock;
    class BusyFlag;
    struct VideoCheck;
    struct NoticeUndo;
    class VideoNotices;

    VT_LOCAL bool isRunning() const;
    VT_LOCAL bool running();
    VT_LOCAL bool sendTwo(u32 p_nModeCmd, int p_nMode, u32 p_nStepCmd);
    VT_LOCAL ModuleConfigure restartConfigure();
    VT_LOCAL void buildKeyCmdMap();
    VT_LOCAL bool allocSchemeTable();
    VT_LOCAL bool loadUserSchemes();
    VT_LOCAL void releaseSchemeTable();
    VT_LOCAL bool hasWindow(u32 p_nScheme) const;
    VT_LOCAL bool isSchemeIndex(int p_nScheme) const;
    VT_LOCAL int applyRecords(KeyVal* p_pKeyval, u32 p_nKeyValNum, bool p_bCache, bool p_bGoOn);
    VT_LOCAL bool isNewest(int p_nPos, const KeyVal& kv);
    VT_LOCAL void storeSkipped(int p_nPos, const KeyVal& kv);
    VT_LOCAL void schemePass();
    VT_LOCAL void resendRefused();
    VT_LOCAL bool endSensorThread(const char* p_szCaller);
    VT_LOCAL int tellVideo(int p_nKey, int p_nValue, const VideoCheck& p_stCheck);
    VT_LOCAL void undoRefusal(const NoticeUndo& p_stUndo);
    VT_LOCAL NoticeUndo undoOf(u32 p_nKey, bool p_bCache, bool p_bIspKnown, u32 p_nIspValue);
    bool flagSet(u32 p_nFlag) const { return (m_nFlags.load() & p_nFlag) != 0; }
    void raiseFlag(u32 p_nFlag) { m_nFlags.fetch_or(p_nFlag); }
    void lowerFlag(u32 p_nFlag) { m_nFlags.fetch_and(~p_nFlag); }
    VT_LOCAL u32 storedValue(u32 p_nKey);

    // The controller lock of the public operations (the lock order and the
    // scheme table lock are in ControllerState.h). The sensor thread never
    // takes it, since init runs a pass of the thread on the caller's thread
    // while a reset holds it.
    KelMutex m_mutex;
    GThread* m_pSensorThread;
    int32_t m_nLastScheme;
    int32_t m_nCurScheme;
    int32_t m_nParamMode;
    KeyVal** m_ppUserKeyVal;
    KeyVal* m_pstKeyValTmp;
    KeyVal* m_pFctKeyVal;
    u32 m_nKeyValSum;
    keycmd* m_pKeyCmdMap;
    u32 m_nVersion;
    std::atomic<VideoStreamModule*> m_pVideoStreamModule;
    // Written by host threads and the sensor thread: one atomic word, bits
    // as above.
    std::atomic<u32> m_nFlags;
};

// One row of the key-command table.
struct keycmd {
    u32 key;
    u32 ia_cmd;  // 0 in the rows without a handler
    ISensorController::KeyHandler func;  // null in the rows without a handler
    char key_name[32];
    char func_name[64];
};

// The key-command table, built by init and shared with the host: null until
// the first init; 100 rows are allocated at the first build, which then
// writes and counts the 85 rows of the table. uinit frees it and sets the
// pointer to null, so a reset (uinit, then init) rebuilds it at another
// address: read it only while no reset runs.
extern VT_EXPORT keycmd* g_pKeyCmdMap;
extern VT_EXPORT int32_t g_nKeyCmdNum;
