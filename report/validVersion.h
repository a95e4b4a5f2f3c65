#pragma once
// Whether a version text may go into a report or a link as it is: three non-empty numeric
// components separated by dots ("2.0.0"), at most 20 characters. Anything else is reported as
// "unknown", so no outside text ever reaches a link unchecked.

#include <string_view>

namespace tovin {

bool validVersion(std::string_view version) noexcept;

// The version itself when valid, "unknown" otherwise.
std::string_view reportedVersion(std::string_view version) noexcept;

} // namespace tovin
