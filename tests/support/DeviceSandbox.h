#pragma once
// Helpers for tests that run inside the device sandbox (tools/sandbox):
// /mnt, /hd1 and /tmp are private scratch folders there. The guard and the
// folder helpers are those the simulator checks and makes its device with
// (platform/sandbox).

#include <string>
#include <vector>

#include "Folders.h"
#include "SandboxGuard.h"

namespace vt {

// The trees the sandbox bound in (this checkout, the build tree). When the
// checkout lives below /tmp they sit inside the private /tmp and must
// survive clearing it.
std::vector<std::string> keptTrees();
// True when p_strPath is a kept tree or a folder that leads to one.
bool holdsKeptTree(const std::string& p_strPath);

// Removes everything below /mnt, /hd1 and /tmp (the sandbox's own), but
// the kept trees.
void clearDevice();

// Whole-file helper for asserting on bytes (readFile is in Folders.h).
bool writeFile(const std::string& path, const std::string& bytes);

// A file of the source tree, e.g. sourcePath("data/device/Style.xml").
std::string sourcePath(const std::string& relative);

// Copies a file; false if the source cannot be read or the target written.
bool copyFile(const std::string& from, const std::string& to);

}  // namespace vt
