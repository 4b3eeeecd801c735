#pragma once
// Indices of the scheme table, as the controller and the simulator test
// them. The table has nSchemeSum + 1 rows (nSchemeSum of g_stSysConf):
// 0 to nSchemeSum - 1 are the user schemes, each with its file, and
// nSchemeSum is the default scheme, the factory values, never saved; -1 is
// no scheme yet. Not installed: the host passes indices, it need not test
// them.

#include <cstdint>

#include "SensorTypes.h"

// A user scheme: one with a file.
inline bool isUserScheme(int64_t p_nScheme, u32 p_nSchemeSum)
{
    return p_nScheme >= 0 && p_nScheme < static_cast<int64_t>(p_nSchemeSum);
}

// A row of the table: a user scheme or the default scheme.
inline bool isSchemeRow(int64_t p_nScheme, u32 p_nSchemeSum)
{
    return p_nScheme >= 0 && p_nScheme <= static_cast<int64_t>(p_nSchemeSum);
}

// The number of user schemes a module's detail text gives, as initSysConf
// takes it: its max_scheme, SNS_SCHEME_SUM_DEFAULT when it has none; one
// beyond SNS_SCHEME_SUM_MAX is reported and the default taken.
u32 schemeSumOfDetail(const char* p_szDetail);
