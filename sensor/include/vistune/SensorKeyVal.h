#pragma once
// Operations on KeyVal arrays: the ISP's correction of dynamic parameters,
// and the parameter text, items "(key,value)" one after another.

#include <string>

#include "SensorTypes.h"
#include "VtExport.h"

// Lets the ISP correct, in place, the value of every dynamic parameter in
// the count records of p_pKeyval. Always SNS_SUCCESS.
VT_EXPORT int keyval_correct(KeyVal* p_pKeyval, u32 count);

// Appends "(%d,%d)" for each of the n records to p_str, both numbers printed
// signed.
VT_EXPORT void keyval_st2str(std::string& p_str, KeyVal* p_pKeyVal, u32 n);

// Scans the items of p_str into p_pKeyVal: *p_pnNum receives the number of
// items the text holds; at most p_nMax of them are written (the 3-argument
// form writes them all: the array must have room for every item). Text
// between items is ignored; an item whose key or value is not a number is
// skipped.
VT_EXPORT void keyval_str2st(const std::string& p_str, KeyVal* p_pKeyVal, u32* p_pnNum);
VT_EXPORT void keyval_str2st(const std::string& p_str, KeyVal* p_pKeyVal, u32* p_pnNum, u32 p_nMax);
