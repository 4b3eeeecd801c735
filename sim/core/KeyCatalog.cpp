/*
 * Joins two sources into one list of keys: the library's table gives each entry its number,
 * command and name, and the style text then fills in choices, ranges and factory order. The table
 * therefore has to be loaded before the style, which only describes entries already there. Lookups
 * scan that list in table order, and the first match wins. Script texts become keys and values
 * through strict number checks first and names second, with an edit distance behind the suggestion
 * for a misspelt key name.
 */
#include "KeyCatalog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "ISensorController.h"
#include "SimError.h"
#include "TextParse.h"

namespace vtsim {

namespace {

std::string upper(const std::string& p_strText)
{
    std::string strResult = p_strText;
    for (char& c : strResult)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return strResult;
}

}  // namespace

// Keeps one row of the distance table instead of the whole matrix: before row i is worked out,
// vecRow[j] holds the cost of turning the first i - 1 letters of A into the first j of B. "IRS"
// against "iris" gives 1, for the one inserted letter.
size_t editDistance(const std::string& p_strA, const std::string& p_strB)
{
    std::vector<size_t> vecRow(p_strB.size() + 1);
    for (size_t j = 0; j <= p_strB.size(); ++j)
        vecRow[j] = j;
    for (size_t i = 1; i <= p_strA.size(); ++i) {
        size_t nDiagonal = vecRow[0];
        vecRow[0] = i;
        for (size_t j = 1; j <= p_strB.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            size_t nAbove = vecRow[j];
            bool bSame = toupper(static_cast<unsigned char>(p_strA[i - 1])) ==
                         toupper(static_cast<unsigned char>(p_strB[j - 1]));
            vecRow[j] = std::min({vecRow[j] + 1, vecRow[j - 1] + 1, nDiagonal + (bSame ? 0 : 1)});
            nDiagonal = nAbove;
        }
    }
    return vecRow[p_strB.size()];
}

// On a tie the earlier candidate stays, since only a smaller distance replaces it. Without
// candidates nBest remains SIZE_MAX, which is beyond the allowance, so the answer is empty.
std::string nearestWord(const std::string& p_strWord, const std::vector<std::string>& p_vecCandidates)
{
    std::string strBest;
    size_t nBest = SIZE_MAX;
    for (const std::string& strCandidate : p_vecCandidates) {
        size_t nDistance = editDistance(p_strWord, strCandidate);
        if (nDistance < nBest) {
            nBest = nDistance;
            strBest = strCandidate;
        }
    }
    // A typo changes a few letters; anything further is another word.
    size_t nAllowed = std::max<size_t>(2, p_strWord.size() / 3);
    return nBest <= nAllowed ? strBest : std::string();
}

// Replaces every entry, so pointers and references handed out earlier by the lookups no longer
// hold. A null table leaves the catalogue without keys.
void KeyCatalog::loadTable(const keycmd* p_pRows, int p_nRows)
{
    m_vecKeys.clear();
    for (int i = 0; p_pRows != nullptr && i < p_nRows; ++i) {
        KeyInfo stKey;
        stKey.nKey = p_pRows[i].key;
        stKey.nIspCmd = p_pRows[i].ia_cmd;
        stKey.strName = p_pRows[i].key_name;
        m_vecKeys.push_back(stKey);
    }
}

bool KeyCatalog::loadStyle(const std::string& p_strStyle)
{
    // Parsed into a local page first, so that a text that fails leaves the previous style in
    // force.
    StylePage stPage;
    if (!parseStylePage(p_strStyle, stPage))
        return false;
    m_vecFactoryOrder.clear();
    // A key that the new style no longer lists must not keep the choices or range of the old one.
    for (KeyInfo& stKey : m_vecKeys) {
        stKey.bInStyle = false;
        stKey.items.clear();
        stKey.bRange = false;
    }
    // A key the style has twice is described by its first place.
    for (const PageControl& stParameter : stPage.parameters) {
        // Recorded before the lookup, so the order also holds repeated keys and keys the table
        // lacks.
        m_vecFactoryOrder.push_back(stParameter.nKey);
        KeyInfo* pKey = find(stParameter.nKey);
        if (pKey == nullptr || pKey->bInStyle)
            continue;
        pKey->bInStyle = true;
        pKey->nFactory = stParameter.nFactory;
        pKey->strUiName = stParameter.strName;
        pKey->strType = stParameter.strType;
        pKey->items = stParameter.items;
        pKey->bRange = stParameter.bRange;
        pKey->nMin = stParameter.nMin;
        pKey->nMax = stParameter.nMax;
    }
    return true;
}

// The pointer leads into m_vecKeys and is good only until the table is loaded again.
KeyInfo* KeyCatalog::find(u32 p_nKey)
{
    for (KeyInfo& stKey : m_vecKeys)
        if (stKey.nKey == p_nKey)
            return &stKey;
    return nullptr;
}

const KeyInfo* KeyCatalog::byKey(u32 p_nKey) const { return const_cast<KeyCatalog*>(this)->find(p_nKey); }

// Command 0 marks keys that are never sent, so it matches none of them rather than the first such
// key.
const KeyInfo* KeyCatalog::byIspCmd(u32 p_nCmd) const
{
    for (const KeyInfo& stKey : m_vecKeys)
        if (stKey.nIspCmd == p_nCmd && p_nCmd != 0)
            return &stKey;
    return nullptr;
}

const KeyInfo* KeyCatalog::byName(const std::string& p_strName) const
{
    std::string strWanted = upper(p_strName);
    // rfind from position 0 tests the prefix only: "brightness" becomes "KEY_BRIGHTNESS", while
    // "key_brightness" is merely put in capitals.
    if (strWanted.rfind("KEY_", 0) != 0)
        strWanted = "KEY_" + strWanted;
    for (const KeyInfo& stKey : m_vecKeys)
        if (stKey.strName == strWanted)
            return &stKey;
    return nullptr;
}

std::string unknownKeyText(const std::string& p_strKey)
{
    return "unknown key " + p_strKey + ": the key-command table has no such key";
}

// The exception type tells the cases apart: a decimal number without a table entry raises
// UnknownKey, while a malformed number or an unknown name raises ScriptMistake.
const KeyInfo& KeyCatalog::resolve(const std::string& p_strKey) const
{
    int64_t nKey = 0;
    if (isDecimalInteger(p_strKey)) {
        // A number outside 32 bits, such as 4294967296, must not reach the cast, which would wrap
        // it to key 0; it is reported as an unknown key.
        const KeyInfo* pKey =
            parseInteger(p_strKey, 0, UINT32_MAX, nKey) ? byKey(static_cast<u32>(nKey)) : nullptr;
        if (pKey == nullptr)
            throw UnknownKey(unknownKeyText(shown(p_strKey)));
        return *pKey;
    }
    if (looksNumeric(p_strKey))
        throw ScriptMistake("key " + quoted(p_strKey) +
                            " is not a decimal number (the camera's texts are decimal)");
    if (const KeyInfo* pKey = byName(p_strKey))
        return *pKey;
    std::string strNearest = nearestName(p_strKey);
    throw ScriptMistake("unknown key name " + quoted(p_strKey) +
                        (strNearest.empty() ? std::string() : " (did you mean " + strNearest + "?)"));
}

// The prefix is added before measuring, so it counts towards the allowed distance: "BRIGHTNES"
// becomes 13 letters, which permits 4 changes, and KEY_BRIGHTNESS is 1 away.
std::string KeyCatalog::nearestName(const std::string& p_strName) const
{
    std::string strWanted = upper(p_strName);
    if (strWanted.rfind("KEY_", 0) != 0)
        strWanted = "KEY_" + strWanted;
    return nearestWord(strWanted, names());
}

std::vector<std::string> KeyCatalog::names() const
{
    std::vector<std::string> vecNames;
    for (const KeyInfo& stKey : m_vecKeys)
        vecNames.push_back(stKey.strName);
    return vecNames;
}

std::string KeyCatalog::formatValue(u32 p_nKey, int32_t p_nValue) const
{
    std::string strText = std::to_string(p_nValue);
    const KeyInfo* pKey = byKey(p_nKey);
    if (pKey == nullptr)
        return strText;
    for (const StyleItem& stItem : pKey->items)
        if (stItem.nIndex == p_nValue)
            return strText + " (" + stItem.strName + ")";
    return strText;
}

// Numbers are tried before item names, and a number is returned even if the key has no item for
// it.
int32_t KeyCatalog::parseValue(const KeyInfo& p_stKey, const std::string& p_strValue) const
{
    int64_t nValue = 0;
    if (parseInteger(p_strValue, INT32_MIN, INT32_MAX, nValue))
        return static_cast<int32_t>(nValue);
    // Values beyond 32 bits are out of range, not "not a number".
    if (isDecimalInteger(p_strValue))
        throw ScriptMistake("value " + shown(p_strValue) + " does not fit 32 bits");
    if (looksNumeric(p_strValue))
        throw ScriptMistake("value " + quoted(p_strValue) +
                            " is not a decimal number (the camera's texts are decimal)");
    for (const StyleItem& stItem : p_stKey.items)
        if (upper(stItem.strName) == upper(p_strValue))
            return stItem.nIndex;
    throw ScriptMistake("value " + quoted(p_strValue) + " is neither a number nor a choice of " +
                        p_stKey.strName);
}

std::string KeyCatalog::label(u32 p_nKey) const
{
    const KeyInfo* pKey = byKey(p_nKey);
    if (pKey == nullptr)
        return "key " + std::to_string(p_nKey);
    return pKey->strName + " (" + std::to_string(p_nKey) + ")";
}

}  // namespace vtsim
