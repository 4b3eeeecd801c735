#pragma once
// Adaptation of the UI style to the dynamic ranges of the ISP, and the
// factory parameter list built from the adapted style. SensorDnaStyle is
// the name the camera application includes it by.
//
// Anywhere in the style an element with "id" (the parameter key, for a
// dynamic parameter also its ISP command) and "value" (the factory default)
// is a parameter; the child elements of a parameter carry "index", the
// value a choice item stands for. Parameters are listed depth first, an
// element before its children.

#include <string>

#include <tinyxml.h>

#include "SensorTypes.h"
#include "VtExport.h"
#include "ia_ioctrl.h"

// Capacity of the factory parameter list: init hands getFctData an array of
// this many records.
#define SNS_FCT_KEYVAL_MAX 100

VT_EXPORT int getDnaStyle(const char* szStyle, std::string& out);
VT_EXPORT int doDnaStyle(TiXmlElement* element, int cmd, const ia_dynamic_params_attr_st* attr);
VT_EXPORT int getDnaValbyCmdId(TiXmlElement* element, int cmd, int& nVal);
VT_EXPORT int getFctData(char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
// Into an array of SNS_FCT_KEYVAL_MAX records, or of p_nKeyValMax.
VT_EXPORT int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum);
VT_EXPORT int style2KeyVal(TiXmlElement* element, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nKeyValMax);
