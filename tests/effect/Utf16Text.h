#pragma once
// The SDK's 16-bit characters are char16_t on some platforms and wchar_t on Windows; tests compare
// them as std::u16string either way.

#include <string>

#include "pluginterfaces/vst/vsttypes.h"

namespace tovin::test {

inline std::u16string utf16(const Steinberg::Vst::TChar* text) {
    std::u16string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
    return out;
}

} // namespace tovin::test
