#pragma once
// The settings page's own files (sim/web/page/), compiled into the
// program at build time: the server answers these paths and no others.

#include <string>

namespace vtsim {

struct WebAsset {
    const char* pszPath;  // the request path, "/" for the page itself
    const char* pszType;  // its media type; every file is UTF-8 text
    const char* pszText;
};

// Null for a path that is not one of them.
const WebAsset* findWebAsset(const std::string& p_strPath);

// The place in the page that receives the run's token.
constexpr const char* kTokenMark = "@VTSIM_TOKEN@";

}  // namespace vtsim
