/*
 * Converts between UTF-8 and UTF-16 with the Windows conversion calls. The two functions that
 * return strings measure first, then convert into a string of just that size, and give an empty
 * string when the measuring fails. utf8FromWideInto allocates nothing and cuts its output at a
 * character boundary instead.
 */
#include "text/platform/win32/WideText.h"

#include <windows.h>

#include <cstring>

namespace tovin::text {

std::wstring wideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // A null output only measures. Because the input size is explicit, no terminating zero is
    // counted in `length`.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::size_t utf8FromWideInto(std::wstring_view utf16, char* buffer, std::size_t capacity) noexcept {
    // Done before any return, so a usable buffer holds a terminated string on every path.
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    if (utf16.empty()) return 0;
    const int size = static_cast<int>(utf16.size());
    const int total = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (total <= 0 || buffer == nullptr || capacity == 0) return total > 0 ? static_cast<std::size_t>(total) : 0;
    // Whole characters only: convert a prefix of UTF-16 units until the bytes would not fit.
    std::size_t written = 0;
    std::size_t unit = 0;
    while (unit < utf16.size()) {
        // Both halves of a surrogate pair must go into one call; converted singly, each would
        // become U+FFFD.
        const std::size_t step = (IS_HIGH_SURROGATE(utf16[unit]) && unit + 1 < utf16.size()) ? 2 : 1;
        char bytes[8];
        const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data() + unit, static_cast<int>(step), bytes, sizeof bytes,
                                          nullptr, nullptr);
        // One byte is kept for the zero. With capacity 4, a two-byte character followed by a
        // three-byte one stops after the first, as 5 > 3; the call still returns 5.
        if (n <= 0 || written + static_cast<std::size_t>(n) > capacity - 1) break;
        std::memcpy(buffer + written, bytes, static_cast<std::size_t>(n));
        written += static_cast<std::size_t>(n);
        unit += step;
    }
    buffer[written] = '\0';
    return static_cast<std::size_t>(total);
}

} // namespace tovin::text
