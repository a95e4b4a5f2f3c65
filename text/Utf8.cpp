/*
 * Converts between UTF-8, code points and UTF-16 with shifts and masks. Input bytes are judged in
 * decodeUtf8At alone, and decodeUtf8 walks a string with it. Output bytes are written in
 * appendUtf8 alone; encodeUtf8 and utf8FromUtf16 both go through it and leave the replacement of
 * bad values to it. The whole-string functions report no error: bad input shows up as U+FFFD in
 * the result.
 */
#include "text/Utf8.h"

namespace tovin::text {

Utf8Character decodeUtf8At(std::string_view bytes, std::size_t at) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80)
        length = 1, code = lead;
    else if ((lead & 0xe0) == 0xc0)
        length = 2, code = lead & 0x1f;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, code = lead & 0x0f;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, code = lead & 0x07;
    // A stray continuation byte, or a lead of 0xf8 and above, leaves the length at 0. A sequence
    // cut short by the end of the input is refused here, before its absent bytes would be read.
    if (length == 0 || length > bytes.size() - at) return {};
    // Each continuation byte adds six bits: E2 82 AC starts with code 0x2, becomes 0x82, then
    // 0x20AC.
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xc0) != 0x80) return {};
        code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and values past the last code point are not characters.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length: C0 80 decodes to 0 in two bytes, below the 0x80 that two
    // bytes must reach, so it is refused.
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {};
    return {code, length};
}

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Character c = decodeUtf8At(bytes, i);
        out.push_back(c.length == 0 ? U'\ufffd' : c.code);
        // After a failure only one byte is skipped, so the loop still advances and a good
        // character right behind a bad byte is kept.
        i += c.length == 0 ? 1 : c.length;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = U'\ufffd';
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) appendUtf8(out, c);
    return out;
}

std::string utf8FromUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < units.size()) {
            const char32_t low = units[i + 1];
            if (low >= 0xdc00 && low < 0xe000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, unit); // a lone surrogate becomes U+FFFD there
    }
    return out;
}

} // namespace tovin::text
