// libvistune imports ia_ioctrl and the framework runtime services and
// defines neither, nor depends on a library that does: the loader binds
// them to the libraries of the process (here the workstation stand-ins).

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "SensorDebug.h"

namespace {

struct Import {
    const char* symbol;  // as the dynamic linker names it
    const char* library;  // the stand-in that provides it, by its SONAME
};

const Import kImports[] = {
    {"ia_ioctrl", "/libisp_sim.so.1"},
    {"_ZN11MachineInfoC1Ev", "/libtechnic_runtime.so.1"},  // MachineInfo::MachineInfo()
    {"_ZN16SystemInfoParser16parseMachineInfoERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEER11MachineInfo",
     "/libtechnic_runtime.so.1"},
};

std::string objectOf(const void* address)
{
    Dl_info info;
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return "";
    return info.dli_fname;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(DeviceBinding, ImportsComeFromTheStandIns)
{
    for (const Import& import : kImports) {
        std::string provider = objectOf(dlsym(RTLD_DEFAULT, import.symbol));
        EXPECT_TRUE(endsWith(provider, import.library)) << import.symbol << ": " << provider;
    }
}

TEST(DeviceBinding, VistuneNeitherDefinesNorNeedsTheImports)
{
    std::string vistune = objectOf(reinterpret_cast<const void*>(&updateDebugLevel));
    ASSERT_TRUE(endsWith(vistune, "/libvistune.so.1")) << vistune;
    void* handle = dlopen(vistune.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    // Looked up in libvistune and its own dependencies only.
    for (const Import& import : kImports)
        EXPECT_EQ(nullptr, dlsym(handle, import.symbol)) << import.symbol;
    dlclose(handle);
}

}  // namespace
