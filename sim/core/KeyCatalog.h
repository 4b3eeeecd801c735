#pragma once
// What the simulator knows about every parameter key: its KEY_ name and ISP
// command from the library's key-command table, and from the adapted UI
// style its place in the factory list, its choice items and its range.

#include <cstdint>
#include <string>
#include <vector>

#include "SensorTypes.h"
#include "StylePage.h"

struct keycmd;

namespace vtsim {

struct KeyInfo {
    u32 nKey = 0;
    u32 nIspCmd = 0;  // 0 for the scheme window keys, which are never sent
    std::string strName;  // KEY_...
    bool bInStyle = false;  // a parameter of the style: every scheme holds it
    std::string strUiName;  // IDS_...
    std::string strType;  // slider, combo, switch, button, ...
    int32_t nFactory = 0;
    std::vector<StyleItem> items;  // a choice parameter's allowed values
    bool bRange = false;  // min and max given
    int64_t nMin = 0;
    int64_t nMax = 0;
};

class KeyCatalog {
public:
    // Names and commands of the nRows rows of the library's table.
    void loadTable(const keycmd* p_pRows, int p_nRows);
    // Items, ranges and factory order from the adapted style text; false
    // when the text does not parse.
    bool loadStyle(const std::string& p_strStyle);

    const KeyInfo* byKey(u32 p_nKey) const;
    // The key that ISP command p_nCmd carries (KEY_IRIS_UP for IA_CMD_IRIS_UP).
    const KeyInfo* byIspCmd(u32 p_nCmd) const;
    // "KEY_BRIGHTNESS", "key_brightness" and "BRIGHTNESS" all name key 34.
    const KeyInfo* byName(const std::string& p_strName) const;
    // A number or a name; throws SimError naming the nearest known name.
    const KeyInfo& resolve(const std::string& p_strKey) const;

    // The KEY_ name nearest to a misspelt one; empty when none is close.
    std::string nearestName(const std::string& p_strName) const;
    std::vector<std::string> names() const;
    const std::vector<KeyInfo>& all() const { return m_vecKeys; }
    // The style's parameters in factory order (the order of every scheme).
    std::vector<u32> factoryOrder() const { return m_vecFactoryOrder; }

    // "1 (IDS_ON)" where the style names the value, else "60".
    std::string formatValue(u32 p_nKey, int32_t p_nValue) const;
    // A number or one of the key's item names; throws SimError. Whether the
    // key may take it is for ValueRules.h to say.
    int32_t parseValue(const KeyInfo& p_stKey, const std::string& p_strValue) const;

    // "KEY_BRIGHTNESS (34)", or "key 9999" for a key the table lacks.
    std::string label(u32 p_nKey) const;

private:
    KeyInfo* find(u32 p_nKey);

    std::vector<KeyInfo> m_vecKeys;  // in table order
    std::vector<u32> m_vecFactoryOrder;
};

// "unknown key 9999: the key-command table has no such key", for a key
// given as p_strKey (a number as typed, or as the table would hold it).
std::string unknownKeyText(const std::string& p_strKey);

// Levenshtein distance without regard to case.
size_t editDistance(const std::string& p_strA, const std::string& p_strB);
// The candidate nearest to p_strWord, if it is near enough to be a typo.
std::string nearestWord(const std::string& p_strWord, const std::vector<std::string>& p_vecCandidates);

}  // namespace vtsim
