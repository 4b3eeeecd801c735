// The texts that describe the sensor settings to the host's user interface:
// the UI style adapted to the ISP's present ranges, the language texts, and
// the camera's version text.

#include <cstring>

#include "ControllerLock.h"
#include "ISensorController.h"
#include "SensorDnaStyle.h"
#include "SensorReport.h"
#include "sensor.h"

namespace {

// The chosen entry of the language table: the one of p_nLanguageId, else
// the first; null when the table is empty.
const LanguageEntry* languageEntry(int p_nLanguageId)
{
    if (g_stSysConf.pLanguageTab == nullptr || g_stSysConf.nLanguageSum == 0)
        return nullptr;
    for (u32 i = 0; i < g_stSysConf.nLanguageSum; ++i)
        if (g_stSysConf.pLanguageTab[i].nLanguageId == p_nLanguageId)
            return &g_stSysConf.pLanguageTab[i];
    return &g_stSysConf.pLanguageTab[0];
}

std::string textOf(const char* p_szText)
{
    return p_szText != nullptr ? std::string(p_szText) : std::string();
}

}  // namespace

/*
 * The merged UI style adapted afresh to the ISP's dynamic ranges. The text
 * is built in one string kept for the life of the process; the caller gets
 * a copy. Empty before init.
 */
std::string ISensorController::getUIStyleFile()
{
    static std::string s_strTmp;
    OperationLock lock(*this, __FILE__, __LINE__);
    if (!isRunning() || g_stSysConf.szUIStyle == nullptr)
        return std::string();
    std::string& strTmp = s_strTmp;
    SNS_ASSERT(SNS_SUCCESS == getDnaStyle(g_stSysConf.szUIStyle, strTmp));
    SNS_INFO("%s\n", strTmp.c_str());
    return strTmp;
}

std::string ISensorController::getUICommonFile(int nLanguageId)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    SNS_DEBUG("LanguageId(%d)\n", nLanguageId);
    const LanguageEntry* pEntry = languageEntry(nLanguageId);
    return pEntry != nullptr ? textOf(pEntry->szCommonFile) : std::string();
}

std::string ISensorController::getUILanguageFile(int nLanguageId)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    SNS_DEBUG("LanguageId(%d)\n", nLanguageId);
    const LanguageEntry* pEntry = languageEntry(nLanguageId);
    return pEntry != nullptr ? textOf(pEntry->szLanguageFile) : std::string();
}

/*
 * The camera's version text as the ISP reports it; false, with the text
 * unchanged, when the ISP fails. An answer that fills the whole buffer is
 * read up to its end, never beyond.
 */
bool ISensorController::getCameraVerInf(std::string& p_strVersion)
{
    char szVersion[IA_VERSION_TEXT_SIZE];
    memset(szVersion, 0, sizeof(szVersion));
    if (SNS_SUCCESS != doIaCmd(IA_CMD_VERSION_INFO, IA_CMD_OPT_GET, szVersion))
        return false;
    p_strVersion.assign(szVersion, strnlen(szVersion, sizeof(szVersion)));
    return true;
}
