#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tovin::x11 {

// The family the editor's boxes and the report dialog draw text in: the design's own family where it
// is installed, else the first installed of common desktop sans families, else fontconfig's
// "sans-serif" alias. Looked up once per process (fontconfig's first query reads its caches).
const std::string& interfaceFontFamily();

// The first of `families` that fontconfig has installed (a match whose family is the one asked for,
// not a substitute), or "sans-serif".
std::string firstInstalledFamily(std::span<const std::string_view> families);

} // namespace tovin::x11
