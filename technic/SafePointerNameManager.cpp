/*
 * Sets up the mutex on construction and destroys it on destruction.
 */
#include "SafePointerNameManager.h"

SafePointerNameManager::SafePointerNameManager() { m_mutex.init(); }

SafePointerNameManager::~SafePointerNameManager() { m_mutex.destroy(); }
