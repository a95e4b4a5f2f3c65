#pragma once
// Text across the VST 3 boundary: the SDK's UTF-16 strings and fixed-size fields to UTF-8 and back,
// checked both ways, for the host library and the tools.

#include "pluginterfaces/vst/vsttypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tovin::host {

// UTF-16 text of at most `capacity` units, ending at the first zero if there is one, as UTF-8. An
// unpaired surrogate becomes U+FFFD.
std::string toUtf8(const Steinberg::char16* text, std::size_t capacity);

// UTF-8 text into the SDK's 128-unit string, terminated. False for malformed UTF-8, a zero
// character, or text longer than 127 units.
bool toString128(std::string_view text, Steinberg::Vst::String128 out) noexcept;

} // namespace tovin::host
