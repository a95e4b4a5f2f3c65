#pragma once
// Report texts and links are ASCII; each byte becomes one UTF-16 code unit as the system expects.

#include <string>
#include <string_view>

namespace tovin {

inline std::wstring widen(std::string_view bytes) {
    std::wstring wide;
    wide.reserve(bytes.size());
    for (const char byte : bytes) wide += static_cast<wchar_t>(static_cast<unsigned char>(byte));
    return wide;
}

} // namespace tovin
