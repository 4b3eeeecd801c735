/*
 * Empties the sandbox's scratch folders while sparing the trees named in an environment variable,
 * and reads and writes whole files for the tests. The variable is read anew on every call, so a
 * test can change the list with setenv; one clearing works from a single reading of it.
 */
#include "DeviceSandbox.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace vt {

std::vector<std::string> keptTrees()
{
    std::vector<std::string> trees;
    const char* env = getenv("VISTUNE_SANDBOX_KEEP");
    std::stringstream in(env ? env : "");
    std::string tree;
    // Empty entries are dropped: ":/tmp/ci/checkout" gives one tree. An unset variable gives none.
    while (std::getline(in, tree, ':'))
        if (!tree.empty())
            trees.push_back(tree);
    return trees;
}

bool holdsKeptTree(const std::string& p_strPath)
{
    // The added slash keeps the match to whole folder names: /tmp/ci leads to /tmp/ci/checkout,
    // /tmp/c does not. Paths are compared as plain text.
    for (const std::string& tree : keptTrees())
        if (tree == p_strPath || tree.rfind(p_strPath + "/", 0) == 0)
            return true;
    return false;
}

namespace {

// Removes everything below p_dir except the kept trees and the folders
// that lead to them.
void clearBelow(const fs::path& p_dir, const std::vector<std::string>& p_keep)
{
    // With an error code, a folder that can't be opened gives an empty loop instead of an
    // exception.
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
    // Comes before any removal, since outside the sandbox these paths are the machine's own
    // folders.
    if (!inDeviceSandbox())
        abort();
    // The sandbox binds these folders to scratch space; their contents
    // belong to this test process alone.
    const std::vector<std::string> keep = keptTrees();
    for (const char* dir : {"/mnt", "/hd1", "/tmp"})
        clearBelow(dir, keep);
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string sourcePath(const std::string& relative) { return std::string(VT_SOURCE_DIR) + "/" + relative; }

bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    // Read completely before writeFile truncates the target. An empty source leaves this stream
    // failed but its text empty, so the copy is an empty file.
    std::stringstream all;
    all << in.rdbuf();
    return writeFile(to, all.str());
}

}  // namespace vt
