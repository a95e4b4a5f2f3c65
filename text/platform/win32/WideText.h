#pragma once
// UTF-8 to and from the wide (UTF-16) strings of the Windows API, through the system's own conversion.

#include <cstddef>
#include <string>
#include <string_view>

namespace tovin::text {

// Invalid sequences become U+FFFD.
std::wstring wideFromUtf8(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD.
std::string utf8FromWide(std::wstring_view wide);

// Into a fixed buffer: copies what fits of whole characters (capacity - 1 bytes at most) with a
// terminating zero and returns the length of the whole text in bytes.
std::size_t utf8FromWideInto(std::wstring_view wide, char* buffer, std::size_t capacity) noexcept;

} // namespace tovin::text
