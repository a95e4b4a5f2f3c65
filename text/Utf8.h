#pragma once
// UTF-8 to code points and back, and UTF-16 code units to UTF-8, in portable code. A character is
// well formed only in its shortest form, between U+0000 and U+10FFFF and outside the surrogates.

#include <cstddef>
#include <string>
#include <string_view>

namespace tovin::text {

// The character that starts at `bytes[at]` (at < size): its code point and its length in bytes; a
// length of 0 when the bytes there do not start a well-formed character.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Character decodeUtf8At(std::string_view bytes, std::size_t at) noexcept;

// Each byte that does not start a well-formed character becomes U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);

// Surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t code);
std::string encodeUtf8(std::u32string_view text);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view units);

} // namespace tovin::text
