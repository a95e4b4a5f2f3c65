#pragma once

#include <string>

#include "tests/update/StatusPrinter.h"
#include "update/PlatformInfo.h"
#include "update/UpdateRequest.h"

namespace tovin::updates::testing {

// Windows 10 build 19045, the reference system of the feed cases.
inline PlatformInfo windows10() { return PlatformInfo{"windows", "vst3", "x86_64", {10, 0, 19045}}; }
inline PlatformInfo linux61() { return PlatformInfo{"linux", "vst3", "x86_64", {6, 1, 0}}; }

// The shipped build: varnel 2.0.0, sequence 2, stable.
inline UpdateRequest stable200() { return UpdateRequest{"varnel", {2, 0, 0}, 2, false}; }

// One release object; every field as it appears in the feed.
inline std::string release(const std::string& channel, unsigned sequence, const std::string& version,
                           const std::string& minOs, const std::string& os = "windows",
                           const std::string& format = "vst3", const std::string& arch = "x86_64") {
    return R"({"os":")" + os + R"(","format":")" + format + R"(","arch":")" + arch + R"(","channel":")" + channel +
           R"(","sequence":)" + std::to_string(sequence) + R"(,"version":[)" + version + R"(],"min_os":[)" + minOs +
           "]}";
}

// A whole feed for "varnel" around the given releases (comma-separated release objects).
inline std::string feed(const std::string& releases) {
    return R"({"schema":1,"product":"varnel","releases":[)" + releases + "]}";
}

// The minimal good feed for the shipped build on Windows 10: up to date.
inline std::string goodFeed() { return feed(release("stable", 2, "2,0,0", "10,0,0")); }

// The good feed's sequence-2 entry replaced by a sequence-3 release 2.1.0: an update.
inline std::string newerFeed() { return feed(release("stable", 3, "2,1,0", "10,0,0")); }

} // namespace tovin::updates::testing
