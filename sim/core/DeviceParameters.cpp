/*
 * Reads and writes parameters through the sensor controller and turns its failure results into
 * exceptions with a readable message. A new value takes a fixed path: the core's value lock is
 * taken, the value rules judge it, and only then does the controller get it. Judging one key may
 * need the values of others, which come from the same request if it has already set them and
 * otherwise from the controller. Text requests are split into items first, so that one bad item
 * stops the whole request before anything is applied.
 */
#include "DeviceParameters.h"

#include "ISensorController.h"
#include "SensorKeyVal.h"
#include "SimError.h"
#include "TextParse.h"
#include "ValueRules.h"
#include "ia_ioctrl.h"

namespace vtsim {

void DeviceParameters::checkValue(u32 p_nKey, int32_t p_nValue, const std::map<u32, int32_t>& p_mapEarlier)
{
    // Values of the same request win over the present ones, since they will be in force by the
    // time this key is set. With an earlier {7: 3}, a rule asking for key 7 gets 3, whatever
    // get(7) would return.
    auto fnPresent = [&](u32 p_nOther) {
        auto it = p_mapEarlier.find(p_nOther);
        return it != p_mapEarlier.end() ? it->second : get(p_nOther).nValue;
    };
    std::string strProblem = valueProblem(m_objCore.keys(), fnPresent, p_nKey, p_nValue);
    if (!strProblem.empty())
        throw ValueRefused(strProblem);
}

Reading DeviceParameters::get(u32 p_nKey)
{
    // A key the table does not know gives a null pointer; the controller is asked all the same,
    // and bStored then comes out false.
    const KeyInfo* pKey = m_objCore.keys().byKey(p_nKey);
    int nValue = 0;
    if (!m_objCore.controller().getParameter(static_cast<int>(p_nKey), nValue))
        throw SimError("the ISP could not tell " + m_objCore.keys().label(p_nKey));
    // Every scheme holds exactly the style's parameters.
    return {p_nKey, nValue, pKey != nullptr && pKey->bInStyle};
}

int32_t DeviceParameters::readIsp(u32 p_nKey)
{
    const KeyInfo* pKey = m_objCore.keys().byKey(p_nKey);
    // Command number 0 marks a key without an ISP command, so it is turned away before anything is
    // sent.
    if (pKey == nullptr || pKey->nIspCmd == 0)
        throw SimError(m_objCore.keys().label(p_nKey) + " is never sent to the ISP");
    int32_t nValue = 0;
    if (m_objCore.controller().doIaCmd(pKey->nIspCmd, IA_CMD_OPT_GET, &nValue) != SNS_SUCCESS)
        throw SimError("the ISP refused to tell command " + std::to_string(pKey->nIspCmd));
    return nValue;
}

void DeviceParameters::set(u32 p_nKey, int32_t p_nValue, bool p_bCache)
{
    // Declared before the lock guard and therefore destroyed after the mutex is released; keep
    // this order.
    DeviceCore::Change stTold(m_objCore);
    std::lock_guard<std::mutex> guard(m_objCore.m_valueMutex);
    checkValue(p_nKey, p_nValue, {});
    int nResult = m_objCore.controller().setParameter(static_cast<int>(p_nKey), p_nValue, p_bCache);
    if (nResult != SNS_SUCCESS)
        throw SimError("the ISP refused " + m_objCore.keys().label(p_nKey) + " = " +
                       std::to_string(p_nValue) + " (result " + std::to_string(nResult) + ")");
}

std::string DeviceParameters::getText(const std::string& p_strIds)
{
    std::string strOut;
    if (!m_objCore.controller().getParameters(p_strIds, strOut))
        throw SimError(quoted(p_strIds) + " is not a key list: write (KEY,KEY,...) with key numbers");
    return strOut;
}

void DeviceParameters::setText(const std::string& p_strText, bool p_bCache)
{
    DeviceCore::Change stTold(m_objCore);
    // The library scans the text the same way: what it would apply is
    // checked item by item before anything is applied, each item against
    // the values the items before it will have set.
    u32 nCount = 0;
    // The first pass has no buffer and only counts the items; the second fills a vector of that
    // size.
    keyval_str2st(p_strText, nullptr, &nCount, 0);
    std::vector<KeyVal> vecItems(nCount);
    keyval_str2st(p_strText, vecItems.data(), &nCount, nCount);
    if (vecItems.empty())
        throw SimError(quoted(p_strText) + " holds no (key,value) item");
    if (vecItems.size() > m_objCore.keys().factoryOrder().size())
        throw SimError(quoted(p_strText) + " holds " + std::to_string(vecItems.size()) + " items; at most " +
                       std::to_string(m_objCore.keys().factoryOrder().size()) + " fit");
    std::lock_guard<std::mutex> guard(m_objCore.m_valueMutex);
    std::map<u32, int32_t> mapEarlier;
    for (const KeyVal& stItem : vecItems) {
        checkValue(stItem.key, static_cast<int32_t>(stItem.value), mapEarlier);
        // Entered only once the item has passed. A key given twice leaves its later value here,
        // and the items after it are judged against that one.
        mapEarlier[stItem.key] = static_cast<int32_t>(stItem.value);
    }
    int nResult = m_objCore.controller().setParameters(p_strText, p_bCache);
    // The refused key comes back negated: a result of -12 names key 12. Nothing here takes back
    // the items applied before it.
    if (nResult != SNS_SUCCESS)
        throw SimError("the ISP refused " + m_objCore.keys().label(static_cast<u32>(-nResult)) + " (result " +
                       std::to_string(nResult) + "); the items before it are applied");
}

std::vector<KeyVal> DeviceParameters::all()
{
    std::string strText;
    // The parameters arrive as "(key,value)" text, which is counted and then filled into records
    // as in setText.
    m_objCore.controller().getAllParameters(strText);
    u32 nCount = 0;
    keyval_str2st(strText, nullptr, &nCount, 0);
    std::vector<KeyVal> vecRecords(nCount);
    keyval_str2st(strText, vecRecords.data(), &nCount, nCount);
    return vecRecords;
}

void DeviceParameters::restore(u32 p_nKey)
{
    DeviceCore::Change stTold(m_objCore);
    int nResult = m_objCore.controller().restore(static_cast<int>(p_nKey));
    if (nResult != SNS_SUCCESS)
        throw SimError("restore of " + m_objCore.keys().label(p_nKey) + " failed (result " +
                       std::to_string(nResult) +
                       (nResult == -1 ? "): the current scheme does not hold it" : ")"));
}

void DeviceParameters::restoreAeMode()
{
    DeviceCore::Change stTold(m_objCore);
    if (!m_objCore.controller().restoreAeMode())
        throw SimError("the ISP refused the stored exposure or focus mode");
}

}  // namespace vtsim
