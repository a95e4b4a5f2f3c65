/*
 * Converts text between the SDK's UTF-16 units and UTF-8 in two independent, stateless functions,
 * leaving the decoding and encoding rules to text/Utf8.h.
 */
#include "tools/host/HostText.h"

#include "text/Utf8.h"

namespace tovin::host {

std::string toUtf8(const Steinberg::char16* text, std::size_t capacity) {
    // The SDK's unit is wchar_t on Windows: copied unit by unit rather than reinterpreted.
    std::u16string units;
    // Capacity is tested before the unit is read, so a full field without a zero is not overrun.
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) units.push_back(static_cast<char16_t>(text[i]));
    return text::utf8FromUtf16(units);
}

bool toString128(std::string_view text, Steinberg::Vst::String128 out) noexcept {
    std::size_t length = 0;
    auto put = [&](char16_t unit) {
        if (length + 1 >= 128) return false; // the terminator needs the last place
        out[length++] = static_cast<Steinberg::Vst::TChar>(unit);
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const text::Utf8Character character = text::decodeUtf8At(text, i);
        // A zero length would never advance i, and a zero character would end the string early for
        // its reader. Any false return leaves out without a terminator.
        if (character.length == 0 || character.code == 0) return false;
        i += character.length;
        char32_t c = character.code;
        if (c < 0x10000) {
            if (!put(static_cast<char16_t>(c))) return false;
        } else {
            // Surrogate pair: U+1F600 leaves 0xF600, whose top bits 0x3D give 0xD83D and low ten
            // bits 0x200 give 0xDE00.
            c -= 0x10000;
            if (!put(static_cast<char16_t>(0xD800 + (c >> 10))) || !put(static_cast<char16_t>(0xDC00 + (c & 0x3FF))))
                return false;
        }
    }
    out[length] = 0;
    return true;
}

} // namespace tovin::host
