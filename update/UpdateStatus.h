#pragma once

#include <cstdint>

namespace tovin::updates {

// What an update check shows; the values are stored and compared as 32-bit numbers.
enum class UpdateStatus : std::uint32_t {
    idle = 0,      // "Check for updates"
    checking = 1,  // "Checking..."
    available = 2, // "A new version is available." with "Download"
    upToDate = 3,  // "You're up to date."
    failed = 4,    // "Could not check for updates."
};

} // namespace tovin::updates
