/*
 * Checks the conversions between UTF-8 and Windows wide strings, including the one into a caller's
 * buffer of fixed size.
 */
#include "text/platform/win32/WideText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tovin::text {
namespace {

TEST(WideText, RoundTripsThroughUtf8) {
    const std::string utf8 = "+40 \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b";
    const std::wstring wide = wideFromUtf8(utf8);
    EXPECT_EQ(wide, L"+40 \u00e9\u20ac\U0001F39B");
    EXPECT_EQ(utf8FromWide(wide), utf8);
    EXPECT_EQ(wideFromUtf8(""), L"");
    EXPECT_EQ(wideFromUtf8("\x80"), L"\ufffd");
}

// "a" then the euro sign (3 bytes) then a pair (4 bytes): a buffer takes whole characters only.
TEST(WideText, IntoABufferCopiesWholeCharactersThatFit) {
    // The capacity counts the terminator: "a" and the euro sign take 4 bytes, so they need 5. The
    // result is 8, the full length, whatever fitted.
    const std::wstring wide = L"a\u20ac\U0001F39B";
    struct Case {
        std::size_t capacity;
        const char* copied;
    } cases[] = {
        {1, ""}, {2, "a"}, {4, "a"}, {5, "a\xe2\x82\xac"}, {8, "a\xe2\x82\xac"}, {9, "a\xe2\x82\xac\xf0\x9f\x8e\x9b"},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler makes a missing terminator show up in the string comparison.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(utf8FromWideInto(wide, buffer, c.capacity), 8u) << c.capacity;
        EXPECT_STREQ(buffer, c.copied) << c.capacity;
    }
    EXPECT_EQ(utf8FromWideInto(wide, nullptr, 0), 8u);
}

} // namespace
} // namespace tovin::text
