/*
 * Lowers, compares and trims text byte by byte; both comparisons rest on the single-character
 * lowerAscii, so the locale plays no part.
 */
#include "text/AsciiText.h"

#include <algorithm>

namespace tovin::text {

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = lowerAscii(c);
    return lowered;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool endsWithIgnoringCase(std::string_view text, std::string_view end) noexcept {
    // The size test must come first: for a text shorter than `end` the subtraction would wrap and
    // substr would throw inside a noexcept function.
    return text.size() >= end.size() && equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

std::string_view trimmed(std::string_view text, std::string_view blanks) noexcept {
    const std::size_t first = text.find_first_not_of(blanks);
    // Empty or all blanks: the result is an empty view at the text's end.
    if (first == std::string_view::npos) return text.substr(text.size());
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace tovin::text
