#include "engine/MonotonicClock.h"

#include <windows.h>

namespace tovin {

namespace {

std::int64_t counterFrequency() noexcept {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

} // namespace

std::int64_t monotonicNanoseconds() noexcept {
    static const std::int64_t frequency = counterFrequency();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Split into whole seconds and remainder so the product cannot overflow.
    const std::int64_t seconds = now.QuadPart / frequency;
    const std::int64_t remainder = now.QuadPart % frequency;
    return seconds * 1'000'000'000 + remainder * 1'000'000'000 / frequency;
}

} // namespace tovin
