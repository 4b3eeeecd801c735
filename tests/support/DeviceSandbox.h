#pragma once
// Helpers for tests that run inside the device sandbox (tools/sandbox):
// /mnt, /hd1 and /tmp are private scratch folders there. The guard and the
// folder helpers are those the simulator checks and makes its device with
// (platform/sandbox).

#include <string>

#include "Folders.h"
#include "SandboxGuard.h"

namespace vt {

// Removes everything below /mnt, /hd1 and /tmp (the sandbox's own).
void clearDevice();

// Whole-file helpers for asserting on bytes.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A file of the source tree, e.g. sourcePath("data/device/Style.xml").
std::string sourcePath(const std::string& relative);

// Copies a file; false if the source cannot be read or the target written.
bool copyFile(const std::string& from, const std::string& to);

}  // namespace vt
