#pragma once
// Helpers for tests that run inside the device sandbox (tools/sandbox):
// /mnt, /hd1 and /tmp are private scratch folders there.

#include <string>

namespace vt {

// True when this process runs inside the device sandbox.
bool inDeviceSandbox();

// Removes everything below /mnt, /hd1 and /tmp (the sandbox's own).
void clearDevice();

// Creates the folder and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);

// Whole-file helpers for asserting on bytes.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// True when the named capability set of this process ("CapEff", "CapBnd",
// ...) holds CAP_SYS_TIME, the right to set the clock.
bool capabilitySetHasSysTime(const std::string& set);

// True when the right to set the clock is gone from the effective and the
// bounding set: nothing this process starts can set the machine's clock.
bool clockCapabilityGone();

// A file of the source tree, e.g. sourcePath("data/device/Style.xml").
std::string sourcePath(const std::string& relative);

// Copies a file; false if the source cannot be read or the target written.
bool copyFile(const std::string& from, const std::string& to);

}  // namespace vt
