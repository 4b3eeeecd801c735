// The library's console: what is printed on standard output is taken in
// the order it was printed, whole up to the ring's size; what nobody took
// beyond that is dropped from its oldest line on and counted, and every
// print is told to who listens. The console owns descriptor 1 while it
// lives, so each test keeps what it saw and asserts once it is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "LibraryConsole.h"

namespace {

TEST(LibraryConsole, WhatWasPrintedIsTakenInOrderAndOnce)
{
    std::string strFirst, strSecond, strThird;
    {
        vtsim::LibraryConsole objConsole;
        printf("[sensor info] one\n");
        printf("[sensor info] two\n");
        strFirst = objConsole.take();
        strSecond = objConsole.take();
        printf("[sensor warn] three\n");
        strThird = objConsole.take();
    }
    EXPECT_EQ("[sensor info] one\n[sensor info] two\n", strFirst);
    EXPECT_EQ("", strSecond) << "taken twice";
    EXPECT_EQ("[sensor warn] three\n", strThird);
}

TEST(LibraryConsole, WhatNobodyTookIsDroppedFromItsOldestLineAndCounted)
{
    const std::string strLine = std::string(99, 'x') + "\n";
    const size_t nLines = 8000;  // 800 KB, three times the ring
    std::string strTaken, strAfter;
    uint64_t nDropped = 0, nDroppedAfter = 0;
    std::atomic<int> nTold{0};
    {
        vtsim::LibraryConsole objConsole;
        int nListener = objConsole.printed().listen([&nTold] { ++nTold; });
        for (size_t i = 0; i < nLines; ++i)
            fputs(strLine.c_str(), stdout);
        strTaken = objConsole.take(&nDropped);
        printf("last\n");
        strAfter = objConsole.take(&nDroppedAfter);
        objConsole.printed().forget(nListener);
    }
    EXPECT_LE(strTaken.size(), vtsim::LibraryConsole::kKeptBytes);
    EXPECT_GT(strTaken.size(), vtsim::LibraryConsole::kKeptBytes - strLine.size());
    EXPECT_EQ(0u, strTaken.size() % strLine.size()) << "a line cut at the start";
    EXPECT_EQ(strLine, strTaken.substr(strTaken.size() - strLine.size())) << "the newest lines are kept";
    EXPECT_EQ(nLines * strLine.size(), strTaken.size() + nDropped) << "dropped bytes not counted";
    EXPECT_EQ("last\n", strAfter);
    EXPECT_EQ(0u, nDroppedAfter) << "the count goes with the take";
    EXPECT_GT(nTold.load(), 0) << "no listener was told of the prints";
}

}  // namespace
