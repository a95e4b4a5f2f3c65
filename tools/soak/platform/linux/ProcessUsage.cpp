/*
 * Takes one getrusage snapshot of the process and converts it to seconds and switch counts.
 */
#include "tools/soak/platform/ProcessUsage.h"

#include <sys/resource.h>

namespace tovin::soak {

ProcessUsage processUsage() noexcept {
    rusage usage{};
    // On failure the reading is all zeros, indistinguishable from real figures.
    if (getrusage(RUSAGE_SELF, &usage) != 0) return {};
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

} // namespace tovin::soak
