/*
 * Checks UTF-8 decoding and encoding, whole strings and single characters, and the conversion from
 * UTF-16. Bad input is never an error here: it turns into U+FFFD and the good characters around it
 * survive. The single-character decoder instead reports length 0.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace tovin::text {
namespace {

// In these rows each byte that is part of no valid character gives its own U+FFFD, so the three
// bytes of a cut-short four-byte form give three.
TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u32string decoded;
    };
    const Case cases[] = {
        {"50", U"50"},
        {"\xc3\xa9", U"\u00e9"},
        {"\xf0\x9f\x8e\x9b", U"\U0001F39B"},
        {"\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
        {"\xc3", U"\ufffd"},                               // cut short
        {"\xf0\x9f\x8e", U"\ufffd\ufffd\ufffd"},           // cut short
        {"\xc0\xaf", U"\ufffd\ufffd"},                     // overlong form of '/'
        {"\xe0\x80\xaf", U"\ufffd\ufffd\ufffd"},           // overlong form of '/'
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},           // a surrogate
        {"\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd"}, // past U+10FFFF
        {"\x80x", U"\ufffdx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeUtf8(c.bytes), c.decoded) << c.bytes.size() << " bytes";
        // Only clean input can round-trip: U+FFFD encodes as EF BF BD, not as the bytes it
        // replaced.
        if (c.decoded.find(U'\ufffd') == std::u32string::npos) {
            EXPECT_EQ(encodeUtf8(c.decoded), c.bytes);
        }
    }
}

// The euro sign fills offsets 1 to 3, and the lone lead byte sits at 4.
TEST(Utf8, OneCharacterAtAPlace) {
    const std::string bytes = "a\xe2\x82\xac\xc3";
    EXPECT_EQ(decodeUtf8At(bytes, 0).code, U'a');
    EXPECT_EQ(decodeUtf8At(bytes, 1).code, U'\u20ac');
    EXPECT_EQ(decodeUtf8At(bytes, 1).length, 3u);
    EXPECT_EQ(decodeUtf8At(bytes, 2).length, 0u) << "a continuation byte starts nothing";
    EXPECT_EQ(decodeUtf8At(bytes, 4).length, 0u) << "cut short by the end";
}

TEST(Utf8, WhatIsNoCharacterEncodesAsReplacement) {
    EXPECT_EQ(encodeUtf8(std::u32string{char32_t{0xd800}, U'x', char32_t{0x110000}}), "\xef\xbf\xbdx\xef\xbf\xbd");
}

// The pair D83C DF9B gives 0x10000 + (0x3C << 10) + 0x39B = 0x1F39B. One expected literal is split
// before "A" because A is a hex digit and would extend the \xbd escape.
TEST(Utf8, FromUtf16PairsSurrogates) {
    struct Case {
        const char* label;
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {"plain", u"A\u00e9\u20ac", "A\xc3\xa9\xe2\x82\xac"},
        {"pair", u"\U0001F39B", "\xf0\x9f\x8e\x9b"},
        {"high at the end", std::u16string{u'a', char16_t{0xd83c}}, "a\xef\xbf\xbd"},
        {"high before a letter", std::u16string{char16_t{0xd83c}, u'A'},
         "\xef\xbf\xbd"
         "A"},
        {"low alone", std::u16string{char16_t{0xdf9b}, u'x'}, "\xef\xbf\xbdx"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8FromUtf16(c.units), c.utf8) << c.label;
}

} // namespace
} // namespace tovin::text
