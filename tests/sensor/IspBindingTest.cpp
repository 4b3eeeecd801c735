// libvistune imports ia_ioctrl and never defines it: the loader binds it
// to the ISP library of the process (here the simulated one).

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "SensorDebug.h"
#include "ia_ioctrl.h"

namespace {

std::string objectOf(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return "";
    return info.dli_fname;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(IspBinding, IaIoctrlComesFromTheIspLibrary)
{
    std::string isp = objectOf(reinterpret_cast<const void*>(&ia_ioctrl));
    EXPECT_TRUE(endsWith(isp, "/libisp_sim.so")) << isp;
}

TEST(IspBinding, VistuneDoesNotDefineIaIoctrl)
{
    std::string vistune = objectOf(reinterpret_cast<const void*>(&updateDebugLevel));
    ASSERT_TRUE(endsWith(vistune, "/libvistune.so")) << vistune;
    void* handle = dlopen(vistune.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    // Looked up in libvistune and its own dependencies only.
    EXPECT_EQ(nullptr, dlsym(handle, "ia_ioctrl"));
    dlclose(handle);
}

}  // namespace
