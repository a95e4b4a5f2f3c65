/*
 * Runs the ASCII text helpers over tables of literal cases: trimming, comparing and lowering by
 * ASCII case, and matching a suffix. The checks inside the loops are EXPECTs that print the text,
 * so one bad row is named and the rest still run.
 */
#include "text/AsciiText.h"

#include <gtest/gtest.h>

namespace tovin::text {
namespace {

TEST(AsciiText, TrimmedDropsOnlyTheBlanksAtTheEnds) {
    struct Case {
        std::string_view text, blanks, expected;
    } cases[] = {
        {" \t+40 %\t ", " \t", "+40 %"}, {"a b", " \t", "a b"}, {" \t \t", " \t", ""}, {"", " \t", ""},
        {"\rAuto\r", " \t", "\rAuto\r"}, // CR is not a blank unless told
        {" Auto\r", " \t\r", "Auto"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimmed(c.text, c.blanks), c.expected) << '"' << c.text << '"';
}

// Comparing pointers shows that no copy is made: two leading spaces put the result at data() + 2.
// The calls here leave out the blanks, so they rely on the default set holding the space.
TEST(AsciiText, TrimmedKeepsAViewIntoTheText) {
    const std::string_view text = "  +40  ";
    const std::string_view inner = trimmed(text);
    EXPECT_EQ(inner.data(), text.data() + 2);
    EXPECT_EQ(trimmed("   ").size(), 0u);
}

// Only A-Z and a-z pair up: "[" and "{" differ by the case bit too, and UTF-8 letters are other words.
TEST(AsciiText, CaseFoldsAsciiLettersAlone) {
    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"AUTO", "auto", true},          {"Bypass", "bYPASS", true}, {"", "", true},
        {"auto ", "auto", false},        {"[", "{", false},          {"@", "`", false},
        {"\xc3\x89", "\xc3\xa9", false}, // É and é
    };
    // Both orders are tried, since the answer must not depend on which side holds the capital.
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
    EXPECT_EQ(lowerAscii("Content-Type: \xc3\x89[X]"), "content-type: \xc3\x89[x]");
}

// "png" against ".png" covers an ending longer than the text, which is simply no match.
TEST(AsciiText, EndsWithIgnoringCase) {
    struct Case {
        std::string_view text, end;
        bool expected;
    } cases[] = {
        {"Report.PNG", ".png", true},      {".png", ".png", true}, {"png", ".png", false},
        {"report.png.txt", ".png", false}, {"anything", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(endsWithIgnoringCase(c.text, c.end), c.expected) << c.text;
}

} // namespace
} // namespace tovin::text
