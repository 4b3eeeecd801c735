// Looking at the device leaves the ISP alone: the shell's views of schemes,
// differences, saved files and the status read what the library stores
// and make no ISP call of their own, nor write a file. (all, style and
// version are the library's own reads, whose ISP calls are the library's.)

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

TEST(VtsimLook, ViewsMakeNoIspCallsAndWriteNothing)
{
    vt::clearDevice();
    ASSERT_EQ(0, simtest::runVtsim({"-c", "status"}).nStatus);
    const char* const kViews[] = {"schemes",
                                  "diff",
                                  "diff 0 now",
                                  "diff factory 1",
                                  "status",
                                  "saved 0 brightness",
                                  "get KEY_BRIGHTNESS",
                                  "scheme",
                                  "mode",
                                  "help"};
    for (const char* pszView : kViews) {
        auto vecBefore = simtest::snapshot("/mnt/mtd/code");
        // A change in memory first, so that the views have a difference to show.
        simtest::Run stRun = simtest::runVtsim(
            {"-q", "-c", std::string("set KEY_BRIGHTNESS 61; isp clear; ") + pszView + "; isp log"});
        EXPECT_EQ(0, stRun.nStatus) << pszView << ": " << stRun.strErr;
        EXPECT_NE(std::string::npos, stRun.strOut.find("ISP calls 0 to 0 of 0:\n")) << pszView << ":\n"
                                                                                    << stRun.strOut;
        EXPECT_TRUE(vecBefore == simtest::snapshot("/mnt/mtd/code")) << pszView << " wrote to the flash";
    }
}

}  // namespace
