#pragma once

#include <cstdint>
#include <string>

namespace tovin::updates {

// Where the feed is fetched from. The module only ever uses the built-in update host on port 443 with
// the system's trusted certificates; tests point a fetch at a local server and their own authority.
struct FeedEndpoint {
    std::string host;
    std::uint16_t port = 443;
    // PEM file of the authorities to trust instead of the system's; empty for the system's. Only the
    // Linux client reads it: on Windows trust always comes from the system's root store.
    std::string authorityFile;
};

// The maker's update host (a build setting), port 443, the system's trust.
FeedEndpoint updateHostEndpoint();

// "/updates/v1/" + slug + ".json"; the slug must already be valid.
std::string feedPath(const std::string& slug);

} // namespace tovin::updates
