#pragma once
// Merge of the UI style with the style diversity rules of the module.
//
// Style: one root element whose child elements are tabs, named by their
// "key" attribute. Diversity document: top-level elements are rule groups;
// each attribute of a group is a condition "detail field name = one of
// these values", and one condition that holds selects the group. The
// group's child elements are operations ("Modify", "AddAfter", "Delete") on
// the tab named by their "tab_key"; Modify and AddAfter take their first
// child element as the new tab.

#include <tinyxml.h>

#include "VtExport.h"
#include "sensor.h"

// A copy of every merged text is left in this file.
#define SNS_MERGE_STYLE_FILE "/tmp/merge_style.xml"

// Conditions (attributes of the rule groups) and operations of one
// diversity document. The shipped ones have at most 7 and 4; each
// condition is a look-up in the detail text with two debug print checks,
// each operation a walk over the style's tabs and maybe a copy of a tab. A
// document with more is refused as a whole.
#define SNS_STYLE_CONDITIONS_MAX 64
#define SNS_STYLE_OPERATIONS_MAX 64

VT_EXPORT int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
VT_EXPORT int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key,
                             const TiXmlElement* content);
