#pragma once

#include <optional>
#include <string_view>

#include "update/UpdateRequest.h"

namespace tovin::updates {

// The kernel's major, minor and patch from its release text ("6.1.0-18-amd64" gives 6, 1, 0; a missing
// patch counts as 0); empty unless it begins with two dot-separated numbers that fit 32 bits.
std::optional<VersionTriple> parseKernelRelease(std::string_view release) noexcept;

} // namespace tovin::updates
