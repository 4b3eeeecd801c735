// Entry point of every test executable. The tests write the device's fixed
// paths (/mnt/mtd/..., /hd1/..., /tmp/...), so they only run inside the
// device sandbox, never against this machine's own folders.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DeviceSandbox.h"

int main(int argc, char** argv)
{
    const std::string strProblem = vt::sandboxProblem();
    if (!strProblem.empty()) {
        fprintf(stderr, "%s: %s; start it through tools/sandbox or ctest\n", argv[0], strProblem.c_str());
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
