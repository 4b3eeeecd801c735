#include "DeviceSandbox.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vt {

bool inDeviceSandbox()
{
    const char* env = getenv("VISTUNE_SANDBOX");
    return env && access("/.vistune-sandbox", F_OK) == 0;
}

void clearDevice()
{
    if (!inDeviceSandbox())
        abort();
    // The sandbox binds these folders to scratch space; their contents
    // belong to this test process alone.
    int rc = system("rm -rf /mnt/* /hd1/* /tmp/* 2>/dev/null");
    (void)rc;
}

bool makeDirs(const std::string& path)
{
    std::string partial;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty())
            continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string sourcePath(const std::string& relative)
{
    return std::string(VT_SOURCE_DIR) + "/" + relative;
}

bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::stringstream all;
    all << in.rdbuf();
    return writeFile(to, all.str());
}

}  // namespace vt
