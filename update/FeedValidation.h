#pragma once

#include <cstddef>
#include <string_view>

#include "update/PlatformInfo.h"
#include "update/UpdateRequest.h"
#include "update/UpdateStatus.h"

namespace tovin::updates {

// Largest feed body accepted, in bytes.
inline constexpr std::size_t maxFeedBytes = 16384;

// Decides from a downloaded feed alone whether a newer release applies to the running build:
// `available`, `upToDate`, or `failed` for anything malformed, over the limits or self-contradictory
// (never "up to date" by default). A feed that does not list the running build's own sequence for this
// platform cannot give `upToDate`.
//
// Any thread; allocates; never throws.
UpdateStatus evaluateFeed(std::string_view body, const UpdateRequest& request, const PlatformInfo& platform) noexcept;

} // namespace tovin::updates
