/*
 * Converts between UTF-16 and UTF-8 by way of single code points, with a put lambda in each
 * direction that stores the result. Bad input is handled differently: toUtf8 substitutes a
 * character and carries on, while toString128 stops and returns false. After such a failure the
 * output may hold some units without a terminator, so use it only when the result is true.
 */
#include "tools/host/HostText.h"

namespace tovin::host {

std::string toUtf8(const Steinberg::char16* text, std::size_t capacity) {
    std::string out;
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte takes the high bits and each following byte six more: U+00E9 becomes
            // C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const auto unit = static_cast<char32_t>(static_cast<char16_t>(text[i]));
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < capacity) {
            const auto low = static_cast<char32_t>(static_cast<char16_t>(text[i + 1]));
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra ++i skips the low half just used.
                put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        put(unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : unit);
    }
    return out;
}

bool toString128(std::string_view text, Steinberg::Vst::String128 out) noexcept {
    std::size_t length = 0;
    auto put = [&](char16_t unit) {
        if (length + 1 >= 128) return false; // the terminator needs the last place
        out[length++] = static_cast<Steinberg::Vst::TChar>(unit);
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        // Refuses a stray continuation byte and a sequence cut off by the end of the text, so the
        // loop below stays inside it.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
        // A zero would read as an early terminator, and values above 0x10FFFF do not fit a
        // surrogate pair.
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        if (c < 0x10000) {
            if (!put(static_cast<char16_t>(c))) return false;
        } else {
            c -= 0x10000;
            // With only index 126 free, the first half is stored and the second refused, which
            // fails the whole call.
            if (!put(static_cast<char16_t>(0xD800 + (c >> 10))) || !put(static_cast<char16_t>(0xDC00 + (c & 0x3FF))))
                return false;
        }
    }
    out[length] = 0;
    return true;
}

} // namespace tovin::host
