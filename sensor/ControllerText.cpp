// The parameter text interface of the host: one parameter at a time, value
// lists "(key,value)(key,value)..." and key lists "(key,key,...)".

#include <cstdio>
#include <cstring>
#include <list>

#include "ControllerLock.h"
#include "ISensorController.h"
#include "SensorKeyVal.h"
#include "SensorKeys.h"
#include "SensorNumber.h"
#include "SensorReport.h"
#include "StringHandler.h"
#include "sensor.h"

// isRunning for the operations that take the lock only per step.
bool ISensorController::running()
{
    OperationLock lock(*this, __FILE__, __LINE__);
    return isRunning();
}

/*
 * The ids of a key list "(id,id,...)": the text begins with "(", its first
 * ")" is its last character and it holds at least one id. False otherwise.
 */
bool ISensorController::parseSensorParameter(const std::string& p_strIds, std::vector<std::string>& p_vecIds)
{
    if (p_strIds.size() < 3 || p_strIds.front() != '(')
        return false;
    if (p_strIds.find(')') != p_strIds.size() - 1)
        return false;
    std::list<std::string> lstIds;
    StringHandler::split(p_strIds.substr(1, p_strIds.size() - 2), lstIds, ",");
    p_vecIds.assign(lstIds.begin(), lstIds.end());
    return !p_vecIds.empty();
}

/*
 * The value of p_nKey: the one the current scheme keeps, or for a key the
 * schemes do not hold, the ISP's. False before init and when the ISP fails.
 */
bool ISensorController::getParameter(int p_nKey, int& p_nVal)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    SNS_DEBUG("p_nKey(%d)\n", p_nKey);
    if (!isRunning())
        return false;
    u32 nStored = 0;
    if (-1 != getKeyValFromCache(static_cast<u32>(m_nCurScheme), static_cast<u32>(p_nKey), nStored)) {
        p_nVal = static_cast<int>(nStored);
        return true;
    }
    // A get answers with one value, but a key the host names may be a
    // command that answers with a record or a text (the dynamic command
    // list, the version text): the answer gets room for the largest record
    // of the ISP's interface, and the value is its first word.
    union {
        int32_t nValue;
        char szText[IA_VERSION_TEXT_SIZE];
        ia_dynamic_params_cmds_st stCmds;
        ia_dynamic_params_attr_st stAttr;
    } unAnswer;
    memset(&unAnswer, 0, sizeof(unAnswer));
    int nRet = doIaCmd(static_cast<u32>(p_nKey), IA_CMD_OPT_GET, &unAnswer);
    SNS_ASSERT_TEXT("SNS_SUCCESS == doIaCmd(p_nKey, IA_CMD_OPT_GET, &p_nVal)", SNS_SUCCESS == nRet,
                    "get key(%d) val from 2a err", p_nKey);
    if (SNS_SUCCESS != nRet)
        return false;
    p_nVal = unAnswer.nValue;
    return true;
}

// The mirror as the user set it, not as it reaches the ISP.
bool ISensorController::getMirrorValue(int& p_nVal) { return getParameter(KEY_MIRROR, p_nVal); }

int ISensorController::setParameter(int p_nKey, int p_nVal, bool p_bCache)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    SNS_DEBUG("p_Parameters22222222222(%d, %d)\n", p_nKey, p_nVal);
    if (!isRunning())
        return -1;
    KeyVal kv{static_cast<u32>(p_nKey), static_cast<u32>(p_nVal)};
    return lock.deliver(setParameters(&kv, 1, p_bCache));
}

/*
 * Applies the items of a value list in text order. A list of more items
 * than a scheme holds does not fit the scratch array and is refused whole
 * with -1, nothing applied.
 */
int ISensorController::setParameters(const std::string& p_strParameters, bool p_bCache)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    SNS_DEBUG("p_Parameters1111111111(%s)\n", p_strParameters.c_str());
    if (!isRunning() || m_pstKeyValTmp == nullptr)
        return -1;
    u32 nNum = 0;
    keyval_str2st(p_strParameters, m_pstKeyValTmp, &nNum, m_nKeyValSum);
    if (nNum > m_nKeyValSum) {
        SNS_ASSERT(nNum <= m_nKeyValSum, "items(%u) m_nKeyValSum(%u)\n", nNum, m_nKeyValSum);
        return -1;
    }
    return lock.deliver(setParameters(m_pstKeyValTmp, nNum, p_bCache));
}

/*
 * "(key,value)" for every key of the key list that can be read, each under
 * its own hold of the lock. False, with the output left as it was, for a
 * malformed list.
 */
bool ISensorController::getParameters(const std::string& p_strIds, std::string& p_strOut)
{
    std::vector<std::string> vecIds;
    if (!parseSensorParameter(p_strIds, vecIds)) {
        printf("%s%d getParameters fail p_strIds = %s \n", "ISensorController.cpp", 630, p_strIds.c_str());
        return false;
    }
    if (!running())
        return false;
    p_strOut.clear();
    char szItem[32];
    for (const std::string& strId : vecIds) {
        // As atoi reads it: digits up to the first other character, 0 without any.
        int nKey = decimal32(strId.c_str());
        int nVal = 0;
        if (!getParameter(nKey, nVal))
            continue;
        snprintf(szItem, sizeof(szItem), "(%d,%d)", nKey, nVal);
        p_strOut += szItem;
    }
    return true;
}

/*
 * Appends every record of the current scheme, after the ISP has corrected
 * its dynamic parameters in place. False before init.
 */
bool ISensorController::getAllParameters(std::string& p_strOut)
{
    OperationLock lock(*this, __FILE__, __LINE__);
    if (!isRunning() || !isSchemeIndex(m_nCurScheme))
        return false;
    KeyVal* pKeyVal = m_ppUserKeyVal[m_nCurScheme];
    keyval_correct(pKeyVal, m_nKeyValSum);
    keyval_st2str(p_strOut, pKeyVal, m_nKeyValSum);
    SNS_DEBUG("current scheme: %d\n%s\n", m_nCurScheme, p_strOut.c_str());
    return true;
}
