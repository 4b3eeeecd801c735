#pragma once
// vtsim check: the factory files read as the camera reads them at init,
// each fault reported as a compiler reports it. Nothing is written.

#include <cstdio>
#include <functional>
#include <string>

#include "FactoryFiles.h"
#include "KeyCatalog.h"

namespace vtsim {

// The library's key-command table, without a running controller.
KeyCatalog keyTable();

// Prints what the files give the unit, then the findings, then a count, on
// p_pOut; p_takeOutput returns what the library and the runtime printed on
// standard output since its last call. Returns 1 when there is an error,
// else 0.
int runFactoryCheck(const FactoryFiles& p_stFiles, FILE* p_pOut,
                    const std::function<std::string()>& p_takeOutput);

}  // namespace vtsim
