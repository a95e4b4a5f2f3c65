#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovin::win32 {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8 into a fixed buffer: copies what fits of whole characters (capacity - 1 bytes at
// most) with a terminating zero and returns the length of the whole text in bytes.
std::size_t narrowInto(std::wstring_view utf16, char* buffer, std::size_t capacity) noexcept;

} // namespace tovin::win32
