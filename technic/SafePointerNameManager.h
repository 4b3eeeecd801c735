#pragma once
// Per-type bookkeeping of the safe-pointer pool. The pool builds it and
// keeps it, but nothing counts into it yet.

#include <map>
#include <string>

#include "KeyedMutex.h"
#include "VtExport.h"

class VT_EXPORT SafePointerNameManager {
public:
    SafePointerNameManager();
    virtual ~SafePointerNameManager();
    SafePointerNameManager(const SafePointerNameManager&) = delete;
    SafePointerNameManager& operator=(const SafePointerNameManager&) = delete;

private:
    KeyedMutex m_mutex;  // guards m_mapCount
    std::map<std::string, int> m_mapCount;
};
