#pragma once
// Shell command of the framework runtime (provided by the device's runtime
// library, not by libtechnic).

#include "VtExport.h"

// Runs p_szCmd through /bin/sh -c and waits for it, at most
// p_nTimeoutSeconds seconds (no limit when 0 or less). A command still
// running then is killed with everything it started. Returns the shell's
// exit status, or -1 when the command could not be started, was killed
// at the limit or ended by a signal.
VT_EXPORT int sy_system(const char* p_szCmd, int p_nTimeoutSeconds);
