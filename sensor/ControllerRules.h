#pragma once
// Rules of the controller that the simulator's factory file check applies
// without a controller: the rows of the key-command table and the rule
// flush applies to a time window. Internal: libvistune does not export
// them; the check links the library's code (vistune_internal).

#include <cstdint>

#include "ISensorController.h"
#include "SensorTypes.h"

// The rows of the key-command table, copied into p_pRows (room for p_nRows)
// as init writes them, for readers that need the table without a running
// controller; returns the number of rows of the table.
int32_t copyKeyCmdRows(keycmd* p_pRows, int32_t p_nRows);

// The rule flush applies to a scheme's time window, its first five entries
// (enable, start hour and minute, end hour and minute): 0, or one of the
// SNS_WINDOW_ codes of ISensorController.h.
int checkSchemeWindow(const KeyVal* p_pWindow);
