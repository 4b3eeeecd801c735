// help, help COMMAND of every command, the schemes table and the --help of
// vtsim and of its check fit a terminal of 80 columns.

#include <gtest/gtest.h>

#include "DeviceSandbox.h"
#include "SimRun.h"

namespace {

TEST(VtsimHelp, EveryLineFitsEightyColumns)
{
    vt::clearDevice();
    simtest::Run stList = simtest::runVtsim({"-q", "help"});
    ASSERT_EQ(0, stList.nStatus) << stList.strErr;
    // The command rows: two blanks, then the usage, which begins with the name.
    std::string strCommands = "help; schemes";
    for (const std::string& strLine : stList.outLines())
        if (strLine.size() > 2 && strLine.compare(0, 2, "  ") == 0 && strLine[2] != ' ')
            strCommands += "; help " + strLine.substr(2, strLine.find(' ', 2) - 2);
    ASSERT_NE(std::string::npos, strCommands.find("help rtcsync")) << stList.strOut;
    simtest::Run stAll = simtest::runVtsim({"-q", "-c", strCommands});
    ASSERT_EQ(0, stAll.nStatus) << stAll.strErr;
    for (const std::string& strLine : stAll.outLines())
        EXPECT_LE(strLine.size(), 80u) << strLine;
}

TEST(VtsimHelp, TheOptionsFitEightyColumns)
{
    for (const std::vector<std::string>& vecArgs :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"check", "--help"}}) {
        simtest::Run stRun = simtest::runVtsim(vecArgs);
        ASSERT_EQ(0, stRun.nStatus) << stRun.strErr;
        ASSERT_GT(stRun.outLines().size(), 10u);
        for (const std::string& strLine : stRun.outLines())
            EXPECT_LE(strLine.size(), 80u) << vecArgs[0] << ": " << strLine;
    }
}

}  // namespace
