/*
 * Checks that KelRuntimeError keeps its own copy of its text, turns a null text into an empty
 * message and can be caught as std::exception, and at compile time that KelBadAlloc derives from
 * std::bad_alloc.
 */
#include "KelException.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

TEST(KelExceptionTest, CarriesItsOwnCopyOfTheMessage)
{
    std::string text = "too much safe poniter";
    KelRuntimeError error(text);
    text = "changed";
    EXPECT_STREQ("too much safe poniter", error.what());

    char buffer[] = "double free poniter(0x00001234)";
    const char* pointer = buffer;
    KelRuntimeError fromPointer(pointer);
    // Had the exception stored the pointer alone, this change would show up in what().
    buffer[0] = 'X';
    EXPECT_STREQ("double free poniter(0x00001234)", fromPointer.what());
}

TEST(KelExceptionTest, NullTextGivesEmptyMessage)
{
    const char* none = nullptr;
    KelRuntimeError error(none);
    EXPECT_STREQ("", error.what());
}

TEST(KelExceptionTest, ThrownByValueAndCaughtAsStdException)
{
    try {
        throw KelRuntimeError(std::string("not valid pointer in dec_reference"));
    } catch (const std::exception& e) {
        EXPECT_STREQ("not valid pointer in dec_reference", e.what());
    }
}

static_assert(std::is_base_of<std::bad_alloc, KelBadAlloc>::value, "caught as std::bad_alloc");

}  // namespace
