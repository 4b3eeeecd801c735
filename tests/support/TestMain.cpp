// Entry point of every test executable. The tests write the device's fixed
// paths (/mnt/mtd/..., /hd1/..., /tmp/...), so they only run inside the
// device sandbox, never against this machine's own folders.

#include <gtest/gtest.h>

#include <cstdio>

#include "DeviceSandbox.h"

int main(int argc, char** argv)
{
    if (!vt::inDeviceSandbox()) {
        fprintf(stderr,
                "%s: refusing to run outside the device sandbox; "
                "start it through tools/sandbox or ctest\n",
                argv[0]);
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
