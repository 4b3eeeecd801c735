// Command lines as the shell splits them: commands, words, quotes and
// comments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "SimError.h"

namespace {

TEST(CommandLine, CommandsWordsQuotesAndComments)
{
    using Commands = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Commands{{"set", "KEY_BRIGHTNESS", "60"}, {"flush"}}),
              vtsim::splitLine("set KEY_BRIGHTNESS 60; flush"));
    // Quotes keep the semicolon and the blank within one word and are themselves dropped.
    EXPECT_EQ((Commands{{"echo", "a; b", "c"}}), vtsim::splitLine("echo \"a; b\" c # the rest"));
    // A # begins a comment only at the start of a word.
    EXPECT_EQ((Commands{{"echo", "x#y"}}), vtsim::splitLine("echo x#y"));
    // Empty commands between semicolons are left out.
    EXPECT_EQ((Commands{}), vtsim::splitLine("  ;; # only a comment"));
    EXPECT_EQ((Commands{{"set-text", "(34,60)(16,1)"}}), vtsim::splitLine("set-text (34,60)(16,1)"));
    // An unclosed quote is an error; the line's end does not close it.
    EXPECT_THROW(vtsim::splitLine("echo \"open"), vtsim::SimError);
}

}  // namespace
