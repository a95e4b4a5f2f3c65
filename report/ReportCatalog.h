#pragma once
// The products and plug-in formats a report can name, and the values this plug-in reports about
// itself. Plain tables: an index outside a table falls back to its last entry, so every index names
// something.

#include <string_view>

namespace tovin {

inline constexpr int reportProductIndex = 1; // this plug-in in the product table
inline constexpr int reportFormatIndex = 0;  // the VST 3 build

std::string_view productDisplayName(int productIndex) noexcept;
std::string_view productSlug(int productIndex) noexcept;
std::string_view formatName(int formatIndex) noexcept;

// The product version this build reports ("2.0.0").
std::string_view reportVersion() noexcept;

} // namespace tovin
