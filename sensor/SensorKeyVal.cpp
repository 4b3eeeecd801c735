#include "SensorKeyVal.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SensorNumber.h"
#include "SensorReport.h"
#include "ia_ioctrl.h"

namespace {

// One "%d" of the item pattern as the camera's C library reads it: blanks
// skipped, a sign allowed, held to 32 bits like its long. False when no
// number stands there.
bool scanNumber(const char*& p_szText, int32_t& p_nValue)
{
    const char* pEnd = nullptr;
    p_nValue = decimal32(p_szText, &pEnd);
    if (pEnd == p_szText)
        return false;
    p_szText = pEnd;
    return true;
}

// An item "(%d,%d)": true when both numbers were read.
bool scanItem(const char* p_szItem, int32_t& p_nKey, int32_t& p_nValue)
{
    if (*p_szItem++ != '(' || !scanNumber(p_szItem, p_nKey))
        return false;
    if (*p_szItem++ != ',')
        return false;
    return scanNumber(p_szItem, p_nValue);
}

// Position of the first record of key p_nKey among count records, or -1.
int findKey(const KeyVal* p_pKeyval, u32 count, int32_t p_nKey)
{
    for (u32 i = 0; i < count; ++i) {
        if (p_pKeyval[i].key == static_cast<u32>(p_nKey))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

/*
 * Asks the ISP for its dynamic commands (anew on every call) and has it
 * correct the first record of each. A command without a record is reported
 * and skipped; a null array is reported and left alone.
 */
int keyval_correct(KeyVal* p_pKeyval, u32 count)
{
    SNS_ASSERT(NULL != p_pKeyval);
    if (p_pKeyval == nullptr)
        return SNS_SUCCESS;

    ia_dynamic_params_cmds_st dnaCmdList;
    memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_ASSERT_TEXT(
        "SNS_SUCCESS == ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, (void*)(&dnaCmdList))",
        SNS_SUCCESS ==
            ia_ioctrl(IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, static_cast<void*>(&dnaCmdList)));
    if (dnaCmdList.cmd_cnt <= 0)
        return SNS_SUCCESS;

    int nCmds = dnaCmdList.cmd_cnt > IA_DYNAMIC_CMDS_MAX ? IA_DYNAMIC_CMDS_MAX : dnaCmdList.cmd_cnt;
    for (int i = 0; i < nCmds; ++i) {
        int index = findKey(p_pKeyval, count, dnaCmdList.cmd_list[i]);
        SNS_ASSERT(-1 != index);
        if (index == -1)
            continue;

        SNS_DEBUG("before correct: (%d,%d)\n", static_cast<int>(p_pKeyval[index].key),
                  static_cast<int>(p_pKeyval[index].value));
        SNS_ASSERT_TEXT("SNS_SUCCESS == ia_ioctrl((ia_cmd_e)p_pKeyval[index].key, IA_CMD_OPT_CORRECT_PARAM, "
                        "&p_pKeyval[index].value)",
                        SNS_SUCCESS == ia_ioctrl(static_cast<ia_cmd_e>(p_pKeyval[index].key),
                                                 IA_CMD_OPT_CORRECT_PARAM, &p_pKeyval[index].value));
        SNS_PRINT(SNS_COLOR_PLAIN, "after correct: (%d,%d)\n", static_cast<int>(p_pKeyval[index].key),
                  static_cast<int>(p_pKeyval[index].value));
    }
    return SNS_SUCCESS;
}

namespace {

// One number of "(%d,%d)" without printf: the whole scheme is printed on
// every read. 11 characters hold any 32-bit number with its sign.
void appendNumber(std::string& p_str, int32_t p_nValue)
{
    char szNumber[12];
    char* pEnd = std::to_chars(szNumber, szNumber + sizeof(szNumber), p_nValue).ptr;
    p_str.append(szNumber, static_cast<size_t>(pEnd - szNumber));
}

}  // namespace

void keyval_st2str(std::string& p_str, KeyVal* p_pKeyVal, u32 n)
{
    p_str.reserve(p_str.size() + static_cast<size_t>(n) * 12);
    for (u32 i = 0; i < n; ++i) {
        p_str += '(';
        appendNumber(p_str, static_cast<int32_t>(p_pKeyVal[i].key));
        p_str += ',';
        appendNumber(p_str, static_cast<int32_t>(p_pKeyVal[i].value));
        p_str += ')';
    }
}

void keyval_str2st(const std::string& p_str, KeyVal* p_pKeyVal, u32* p_pnNum)
{
    keyval_str2st(p_str, p_pKeyVal, p_pnNum, UINT32_MAX);
}

/*
 * Each item is the text from a "(" to the first ")" after it, read with the
 * pattern "(%d,%d)": blanks may stand before each number, nothing between
 * the key and the comma, and what follows the value is not looked at. A "(" without a ")" after it ends the scan.
 */
void keyval_str2st(const std::string& p_str, KeyVal* p_pKeyVal, u32* p_pnNum, u32 p_nMax)
{
    *p_pnNum = 0;
    size_t i = 0;
    while (i < p_str.size()) {
        size_t lp = p_str.find('(', i);
        if (lp == std::string::npos || lp + 1 == p_str.size())
            return;
        size_t rp = p_str.find(')', lp + 1);
        if (rp == std::string::npos)
            return;
        i = rp + 1;
        // A number that does not scan would keep the previous item's, and the
        // item would go out with a value nobody wrote: such items are dropped.
        int32_t k = 0;
        int32_t v = 0;
        if (!scanItem(p_str.substr(lp, rp - lp + 1).c_str(), k, v))
            continue;
        if (*p_pnNum < p_nMax && p_pKeyVal != nullptr) {
            p_pKeyVal[*p_pnNum].key = static_cast<u32>(k);
            p_pKeyVal[*p_pnNum].value = static_cast<u32>(v);
        }
        ++*p_pnNum;
    }
}
