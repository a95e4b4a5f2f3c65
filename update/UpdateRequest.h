#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovin::updates {

// Major, minor, patch (or build); compared first component first.
using VersionTriple = std::array<std::uint32_t, 3>;

// The identity of the running build, as the editor fills it: what an update check asks about.
struct UpdateRequest {
    std::string slug;           // product slug, e.g. "varnel"; see isValidSlug
    VersionTriple version;      // running version
    std::uint32_t sequence = 0; // running build's release sequence number, never 0 for a real build
    bool beta = false;          // the running build is from the beta channel
};

// This build: slug "varnel", 2.0.0, sequence 2, stable.
UpdateRequest runningBuildRequest();

// 1 to 64 characters of lowercase ASCII letters, digits and "-", neither beginning nor ending with "-",
// no "--". The slug becomes part of a request path, so nothing else may pass.
bool isValidSlug(std::string_view slug) noexcept;

} // namespace tovin::updates
