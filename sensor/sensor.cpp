// The system configuration; sensor.h is named as the camera application
// includes it.

#include "sensor.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "ModuleConfigure.h"
#include "SchemeIndex.h"
#include "SensorFile.h"
#include "SensorReport.h"
#include "SensorStyle.h"
#include "SensorText.h"
#include "SystemInfoParser.h"

SysConfig g_stSysConf;

namespace {

// Copies a text into a fixed field, cut to the field's size.
void copyField(char* p_szField, size_t p_nSize, const std::string& p_strText)
{
    size_t n = p_strText.size() < p_nSize - 1 ? p_strText.size() : p_nSize - 1;
    memcpy(p_szField, p_strText.data(), n);
    p_szField[n] = '\0';
}

}  // namespace

u32 schemeSumOfDetail(const char* p_szDetail)
{
    SNS_REPORTS_AS("initSysConf");
    u32 nSchemeSum = SNS_SCHEME_SUM_DEFAULT;
    if (getDetailFieldTou32(p_szDetail, "max_scheme", &nSchemeSum) != 0)
        nSchemeSum = SNS_SCHEME_SUM_DEFAULT;
    // A negative count reads as a huge one.
    if (nSchemeSum > SNS_SCHEME_SUM_MAX) {
        SNS_ASSERT_TEXT("p_stSysConf->nSchemeSum <= SNS_SCHEME_SUM_MAX", false,
                        "max_scheme(%d) out of 0 to %d, %d used\n", static_cast<int>(nSchemeSum),
                        SNS_SCHEME_SUM_MAX, SNS_SCHEME_SUM_DEFAULT);
        nSchemeSum = SNS_SCHEME_SUM_DEFAULT;
    }
    return nSchemeSum;
}

/*
 * Fills the record from scratch: the module copy (texts cut to their
 * fields), the scheme count (one beyond SNS_SCHEME_SUM_MAX, or a negative
 * one, is reported and the default used), the device type, and the style
 * of the device type merged with its diversity rules. Problems are reported and the
 * function goes on; the result is always SNS_SUCCESS. The previous content
 * is discarded without being freed, so uinitSysConf must have run before.
 */
int initSysConf(const ModuleConfigure& configure, SysConfig* p_stSysConf)
{
    memset(p_stSysConf, 0, sizeof(*p_stSysConf));
    strcpy(p_stSysConf->moduleConfig.reserved1, "xxx");
    strcpy(p_stSysConf->moduleConfig.reserved2, "xxx");

    p_stSysConf->moduleConfig.moduleId = configure.getModuleId();
    copyField(p_stSysConf->moduleConfig.detail, sizeof(p_stSysConf->moduleConfig.detail),
              configure.getDetail());
    copyField(p_stSysConf->moduleConfig.parameters, sizeof(p_stSysConf->moduleConfig.parameters),
              configure.getParameters());

    p_stSysConf->nSchemeSum = schemeSumOfDetail(p_stSysConf->moduleConfig.detail);

    MachineInfo machineInfo;
    SNS_ASSERT_TEXT(
        "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)",
        SystemInfoParser::parseMachineInfo("/mnt/mtd/code/factory_setting/machineinfo.ini", machineInfo));
    p_stSysConf->nDeviceType = machineInfo.getDeviceType();
    SNS_ASSERT(DEVICE_TYPE_CAMERA == p_stSysConf->nDeviceType || DEVICE_TYPE_DOME == p_stSysConf->nDeviceType,
               "machineinfo, devicetype(%d) error, must be 1 or 4\n", p_stSysConf->nDeviceType);

    // Anything but a camera is treated as a dome.
    bool bCamera = DEVICE_TYPE_CAMERA == p_stSysConf->nDeviceType;
    std::string strStyleFileName = bCamera ? "/hd1/moduleConfig/sensorConfig/style/Style.xml"
                                           : "/hd1/moduleConfig/sensorConfig/style/Style_dome.xml";
    std::string strStyleDivFileName =
        bCamera ? "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml"
                : "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity_dome.xml";

    INT64 nStyleLen = getFileLen(strStyleFileName.c_str());
    p_stSysConf->szUIStyle = allocTextBuffer(nStyleLen);
    SNS_ASSERT_TEXT("loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                    "getFileLen(strStyleFileName.c_str())) > 0",
                    loadTextBuffer(strStyleFileName.c_str(), p_stSysConf->szUIStyle, nStyleLen) > 0);

    INT64 nStyleDivLen = getFileLen(strStyleDivFileName.c_str());
    char* ui_styleDiversity = allocTextBuffer(nStyleDivLen);
    SNS_ASSERT_TEXT("loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
                    "getFileLen(strStyleDivFileName.c_str())) > 0",
                    loadTextBuffer(strStyleDivFileName.c_str(), ui_styleDiversity, nStyleDivLen) > 0);

    SNS_ASSERT(SNS_SUCCESS ==
               mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity));

    free(ui_styleDiversity);
    return SNS_SUCCESS;
}

/*
 * Frees the texts of the record: those of the language entries and the
 * style. The module copy, the counts and the device type stay.
 */
void uinitSysConf(SysConfig* p_stSysConf)
{
    if (p_stSysConf->pLanguageTab != nullptr && p_stSysConf->nLanguageSum != 0) {
        for (u32 i = 0; i < p_stSysConf->nLanguageSum; ++i) {
            LanguageEntry& stEntry = p_stSysConf->pLanguageTab[i];
            free(stEntry.szCommonFile);
            free(stEntry.szLanguageFile);
            // Reset, so that a second uinit or a late reader finds nothing.
            stEntry.szCommonFile = nullptr;
            stEntry.szLanguageFile = nullptr;
        }
    }
    free(p_stSysConf->szUIStyle);
    p_stSysConf->szUIStyle = nullptr;
}
