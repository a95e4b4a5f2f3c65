#pragma once

#include <string>

#include "update/UpdateRequest.h"

namespace tovin::updates {

// The platform a feed's releases are matched against, filled by the fetch from the running system.
struct PlatformInfo {
    std::string os;            // "windows" or "linux"
    std::string format;        // "vst3"
    std::string arch;          // "x86_64"
    VersionTriple osVersion{}; // Windows: major, minor, build; Linux: the kernel's major, minor, patch
};

} // namespace tovin::updates
