#pragma once
// Operations on KeyVal arrays.

#include "SensorTypes.h"

// Lets the ISP correct, in place, the value of every dynamic parameter in
// the count records of p_pKeyval. Always SNS_SUCCESS.
int keyval_correct(KeyVal* p_pKeyval, u32 count);
