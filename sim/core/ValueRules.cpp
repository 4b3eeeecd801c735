/*
 * Decides whether a key may take a value and, if not, says why in one line. valueProblem looks the
 * key up in the catalog and runs the rules of kRules in order; an empty string means no objection,
 * and the first other answer is the one returned. The offset rules share the kOffsets table and
 * read present values through the caller's function, so no state is kept here. typedValue turns
 * text into a number and does not apply these rules: a caller that wants both calls both.
 */
#include "ValueRules.h"

#include "SensorKeys.h"
#include "SimError.h"

namespace vtsim {

namespace {

// The two rows share one step key, so a step value is judged by the first row already.
const OffsetLimits kOffsets[] = {
    {KEY_CAP_OFF_ADJ_H_CUR, KEY_CAP_OFF_ADJ_H_MIN, KEY_CAP_OFF_ADJ_H_MAX, KEY_CAP_OFF_ADJ_STEP},
    {KEY_CAP_OFF_ADJ_V_CUR, KEY_CAP_OFF_ADJ_V_MIN, KEY_CAP_OFF_ADJ_V_MAX, KEY_CAP_OFF_ADJ_STEP},
};

// The adapted style's choices or range.
std::string styleProblem(const KeyCatalog&, const PresentValue&, const KeyInfo& p_stKey, int32_t p_nValue)
{
    // A key with choices is judged by them alone: the range further down is not reached once the
    // list holds an item.
    if (!p_stKey.items.empty()) {
        std::string strChoices;
        for (const StyleItem& stItem : p_stKey.items) {
            if (stItem.nIndex == p_nValue)
                return std::string();
            // Gathers the list for the refusal while searching; a match returns early and drops
            // it. Items 0 "a" and 1 "b" read "0 a, 1 b".
            strChoices +=
                (strChoices.empty() ? "" : ", ") + std::to_string(stItem.nIndex) + " " + stItem.strName;
        }
        return "value " + std::to_string(p_nValue) + " is not a choice of " + p_stKey.strName + " (" +
               strChoices + ")";
    }
    // Both ends belong to the range. A key with neither choices nor a range accepts any number
    // here.
    if (p_stKey.bRange && (p_nValue < p_stKey.nMin || p_nValue > p_stKey.nMax))
        return "value " + std::to_string(p_nValue) + " is outside the range of " + p_stKey.strName + ": " +
               std::to_string(p_stKey.nMin) + ".." + std::to_string(p_stKey.nMax);
    return std::string();
}

// An offset between the present values of its limit keys.
std::string offsetProblem(const KeyCatalog& p_objKeys, const PresentValue& p_fnPresent,
                          const KeyInfo& p_stKey, int32_t p_nValue)
{
    const OffsetLimits* pOffset = offsetLimits(p_stKey.nKey);
    if (pOffset == nullptr)
        return std::string();
    // Read at each call, so the check follows limits that have moved. With -10 and 10, the value
    // 10 passes and 11 is refused; a minimum above the maximum refuses every value.
    int32_t nMin = p_fnPresent(pOffset->nMinKey);
    int32_t nMax = p_fnPresent(pOffset->nMaxKey);
    if (p_nValue >= nMin && p_nValue <= nMax)
        return std::string();
    return "value " + std::to_string(p_nValue) + " is outside the range of " + p_stKey.strName + ": " +
           std::to_string(nMin) + ".." + std::to_string(nMax) + " (the present " +
           p_objKeys.label(pOffset->nMinKey) + " and " + p_objKeys.label(pOffset->nMaxKey) + ")";
}

// A limit may move up to the offset's present value, not past it: a
// minimum above it or a maximum below it would leave the offset where it
// can no longer be set (each side alone, so that limits that were left
// crossed can still be mended). A step moves by one at least.
std::string limitProblem(const KeyCatalog& p_objKeys, const PresentValue& p_fnPresent, const KeyInfo& p_stKey,
                         int32_t p_nValue)
{
    for (const OffsetLimits& stOffset : kOffsets) {
        if (p_stKey.nKey == stOffset.nStepKey && p_nValue < 1)
            return "value " + std::to_string(p_nValue) + " is outside the range of " + p_stKey.strName +
                   ": 1 or more, the smallest step an offset can make";
        bool bMin = p_stKey.nKey == stOffset.nMinKey;
        bool bMax = p_stKey.nKey == stOffset.nMaxKey;
        if (!bMin && !bMax)
            continue;
        int32_t nOffset = p_fnPresent(stOffset.nKey);
        // Equality is accepted on both sides. With the offset at 5, a minimum of 5 passes and 6 is
        // refused; a maximum of 5 passes and 4 is refused.
        if ((bMin && p_nValue <= nOffset) || (bMax && p_nValue >= nOffset))
            return std::string();
        return "value " + std::to_string(p_nValue) + " is outside the range of " + p_stKey.strName + ": " +
               std::to_string(nOffset) + (bMin ? " or less" : " or more") + " (the present " +
               p_objKeys.label(stOffset.nKey) + ", which it limits)";
    }
    return std::string();
}

using Rule = std::string (*)(const KeyCatalog&, const PresentValue&, const KeyInfo&, int32_t);
// A rule must return an empty string for a key it has nothing to say about, or the later rules are
// not asked.
const Rule kRules[] = {styleProblem, offsetProblem, limitProblem};

}  // namespace

const OffsetLimits* offsetLimits(u32 p_nKey)
{
    for (const OffsetLimits& stOffset : kOffsets)
        if (stOffset.nKey == p_nKey)
            return &stOffset;
    // Callers must test for null. Any other result points into the static table and stays valid
    // for the whole run.
    return nullptr;
}

int32_t typedValue(const KeyCatalog& p_objKeys, u32 p_nKey, const std::string& p_strText)
{
    const KeyInfo* pKey = p_objKeys.byKey(p_nKey);
    if (pKey == nullptr)
        throw ValueRefused(unknownKeyText(std::to_string(p_nKey)));
    try {
        return p_objKeys.parseValue(*pKey, p_strText);
    } catch (const ValueRefused&) {
        // This handler stands first so that a ValueRefused leaves unchanged. Any other SimError is
        // turned into a ValueRefused with the same text, which gives callers one type to catch for
        // bad input.
        throw;
    } catch (const SimError& e) {
        throw ValueRefused(e.what());
    }
}

std::string valueProblem(const KeyCatalog& p_objKeys, const PresentValue& p_fnPresent, u32 p_nKey,
                         int32_t p_nValue)
{
    const KeyInfo* pKey = p_objKeys.byKey(p_nKey);
    if (pKey == nullptr)
        return unknownKeyText(std::to_string(p_nKey));
    for (Rule fnRule : kRules) {
        std::string strProblem = fnRule(p_objKeys, p_fnPresent, *pKey, p_nValue);
        if (!strProblem.empty())
            return strProblem;
    }
    return std::string();
}

}  // namespace vtsim
