#pragma once
// Byte-wise rules for the ASCII words, headers and file names the plug-in and its tools read: blanks
// at the ends and letter case. Bytes outside ASCII are left as they are, so UTF-8 text passes
// through unchanged and never compares equal to a different word. No allocation but lowerAscii's.

#include <string>
#include <string_view>

namespace tovin::text {

constexpr char lowerAscii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept;

bool endsWithIgnoringCase(std::string_view text, std::string_view end) noexcept;

// `text` without the `blanks` (space and tab unless told) at its start and end.
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t") noexcept;

} // namespace tovin::text
