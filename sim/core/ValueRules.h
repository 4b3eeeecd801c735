#pragma once
// What a front end may set a key to. Every front end (the shell's set and
// set-text, the settings page's API) is checked here, so that all of them
// refuse the same values with the same line: a key of the key-command
// table; a choice the adapted style kept (the ISP's choices) or a value
// within its min..max; an image offset between the present values of its
// MIN and MAX keys; and for those hidden limit keys and the step, a value
// that leaves the offset they limit where it can be set.

#include <cstdint>
#include <functional>
#include <string>

#include "KeyCatalog.h"

namespace vtsim {

// An offset moves between the present values of two other parameters in
// steps of a third (the image offset's MIN, MAX and STEP keys).
struct OffsetLimits {
    u32 nKey;
    u32 nMinKey;
    u32 nMaxKey;
    u32 nStepKey;
};
// The limits of an offset parameter; null for any other key.
const OffsetLimits* offsetLimits(u32 p_nKey);

// The value a key has now (a setting before it in the same request
// included).
using PresentValue = std::function<int32_t(u32)>;

// Empty when p_nKey may be set to p_nValue; otherwise why not, in one line.
std::string valueProblem(const KeyCatalog& p_objKeys, const PresentValue& p_fnPresent, u32 p_nKey,
                         int32_t p_nValue);

// A value as a person typed it, read as the shell's set reads it: a whole
// decimal number of 32 bits, or the name of one of the key's choices.
// Throws ValueRefused with the line the shell refuses it with ("1e1" is
// not a decimal number, "abc" neither a number nor a choice).
int32_t typedValue(const KeyCatalog& p_objKeys, u32 p_nKey, const std::string& p_strText);

}  // namespace vtsim
