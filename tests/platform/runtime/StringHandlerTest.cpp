/*
 * Checks how StringHandler::split cuts a text at a delimiter of one or more characters and what it
 * leaves in the caller's list.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "StringHandler.h"

TEST(StringHandlerTest, SplitsAtEveryDelimiterKeepingEmptyPieces)
{
    struct Case {
        const char* szText;
        const char* szDelimiter;
        std::list<std::string> lstExpected;
    };
    // Two delimiters give three pieces, empty ones included, but an empty text gives none and an
    // empty delimiter leaves the text whole.
    const Case arrCases[] = {
        {"34,16", ",", {"34", "16"}},
        {"34", ",", {"34"}},
        {"", ",", {}},
        {"1,,2", ",", {"1", "", "2"}},
        {",", ",", {"", ""}},
        {"34,16,", ",", {"34", "16", ""}},
        {" 34 , 16", ",", {" 34 ", " 16"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"a:b", "::", {"a:b"}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : arrCases) {
        // The old element must be gone afterwards: split replaces the content and does not append.
        std::list<std::string> lstPieces = {"left over"};
        StringHandler::split(c.szText, lstPieces, c.szDelimiter);
        EXPECT_EQ(lstPieces, c.lstExpected) << '"' << c.szText << "\" at \"" << c.szDelimiter << '"';
    }
}
