#include "engine/MonotonicClock.h"

#include <ctime>

namespace tovin {

std::int64_t monotonicNanoseconds() noexcept {
    // Served from the vDSO: no kernel entry.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace tovin
