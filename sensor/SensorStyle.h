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

// The merged text goes through this file and is read back from it.
#define SNS_MERGE_STYLE_FILE "/tmp/merge_style.xml"

VT_EXPORT int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
VT_EXPORT int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key,
                             const TiXmlElement* content);
