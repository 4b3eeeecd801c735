// The controller's state outside the object the host allocates.

#include "ControllerState.h"

#include <atomic>

// Keeps one mutex, one record of sent values and two atomics per process. The record is filled by
// reset; find then turns a key into the position that holds, sent and forget work on. The record
// does no locking itself, so its callers hold this mutex, while the atomics need no lock.
std::mutex& schemeTableMutex()
{
    // Never destroyed: a sensor thread the host did not stop may still run
    // while the process exits.
    static std::mutex* s_pMutex = new std::mutex;
    return *s_pMutex;
}

namespace {

std::atomic<int32_t> s_nSensorType{0};
std::atomic<bool> s_bSchemeZeroLost{false};

}  // namespace

void publishSensorType(int32_t p_nModuleId) { s_nSensorType.store(p_nModuleId); }
int32_t publishedSensorType() { return s_nSensorType.load(); }

void noteSchemeZeroLost(bool p_bLost) { s_bSchemeZeroLost.store(p_bLost); }
bool schemeZeroLost() { return s_bSchemeZeroLost.load(); }
