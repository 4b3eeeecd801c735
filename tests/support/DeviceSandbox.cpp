#include "DeviceSandbox.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace vt {

bool inDeviceSandbox()
{
    const char* env = getenv("VISTUNE_SANDBOX");
    return env && access("/.vistune-sandbox", F_OK) == 0;
}

namespace {

// The trees the sandbox bound in (this checkout, the build tree). When the
// checkout lives below /tmp they sit inside the private /tmp and must
// survive clearing it.
std::vector<std::string> keptTrees()
{
    std::vector<std::string> trees;
    const char* env = getenv("VISTUNE_SANDBOX_KEEP");
    std::stringstream in(env ? env : "");
    std::string tree;
    while (std::getline(in, tree, ':'))
        if (!tree.empty())
            trees.push_back(tree);
    return trees;
}

// Removes everything below p_dir except the kept trees and the folders
// that lead to them.
void clearBelow(const fs::path& p_dir, const std::vector<std::string>& p_keep)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(p_dir, ec)) {
        const std::string path = entry.path().string();
        bool kept = false;
        bool leadsToKept = false;
        for (const std::string& tree : p_keep) {
            kept = kept || tree == path;
            leadsToKept = leadsToKept || tree.rfind(path + "/", 0) == 0;
        }
        if (kept)
            continue;
        if (leadsToKept) {
            clearBelow(entry.path(), p_keep);
            continue;
        }
        fs::remove_all(entry.path(), ec);
    }
}

}  // namespace

void clearDevice()
{
    if (!inDeviceSandbox())
        abort();
    // The sandbox binds these folders to scratch space; their contents
    // belong to this test process alone.
    const std::vector<std::string> keep = keptTrees();
    for (const char* dir : {"/mnt", "/hd1", "/tmp"})
        clearBelow(dir, keep);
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

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool capabilitySetHasSysTime(const std::string& set)
{
    const int kCapSysTime = 25;  // CAP_SYS_TIME
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(set + ":", 0) != 0)
            continue;
        unsigned long long caps = std::stoull(line.substr(set.size() + 1), nullptr, 16);
        return (caps >> kCapSysTime) & 1;
    }
    return true;
}

bool clockCapabilityGone()
{
    return !capabilitySetHasSysTime("CapEff") && !capabilitySetHasSysTime("CapBnd");
}

std::string sourcePath(const std::string& relative) { return std::string(VT_SOURCE_DIR) + "/" + relative; }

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
