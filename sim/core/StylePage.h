#pragma once
// The settings page that the adapted UI style describes, as the camera's
// user interface draws it: one tab per child of the style's root, in
// order, and on each tab what it shows, in document order: parameters
// (elements with "id" and "value"), each drawn as the control its "type"
// names, with its choices ("index" children) and limits ("min"/"max");
// and the elements that only show something (a link, a note). The one
// reader of the adapted style: the key catalogue takes its parameters.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SensorTypes.h"

namespace vtsim {

// One choice of a parameter: the value it stands for and its UI name.
struct StyleItem {
    int32_t nIndex;
    std::string strName;  // e.g. IDS_ON
};

struct PageControl {
    std::string strElement;  // Param, Link, Note, ...
    bool bParameter = false;  // has "id" and "value"
    u32 nKey = 0;
    int32_t nFactory = 0;  // "value": the default the adaptation chose
    std::string strName;  // IDS_...
    std::string strType;  // slider, number, combo, switch, button, offset, hidden, ...
    std::string strUnit;
    std::vector<StyleItem> items;
    bool bRange = false;
    int64_t nMin = 0;
    int64_t nMax = 0;
    // The other attributes, as written (a link's page, say).
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct PageTab {
    std::string strKey;
    std::string strName;
    std::vector<PageControl> controls;
};

struct StylePage {
    std::vector<PageTab> tabs;
    // Every parameter of the document wherever it stands (the root, a tab,
    // inside a choice), depth first, an element before its children: the
    // order of the factory list and so of every scheme.
    std::vector<PageControl> parameters;
};

// False when the text does not parse or has no root.
bool parseStylePage(const std::string& p_strStyle, StylePage& p_stPage);

}  // namespace vtsim
