#include "engine/MonotonicClock.h"

#include <windows.h>

namespace tovin {

std::int64_t monotonicNanoseconds() noexcept {
    // Both reads come from user-shared memory on current systems: no kernel entry. The frequency
    // is read each time rather than cached in a function-local static, whose first-use guard
    // could take a lock on the audio thread.
    LARGE_INTEGER frequency{};
    LARGE_INTEGER now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    // Split into whole seconds and remainder so the product cannot overflow.
    const std::int64_t seconds = now.QuadPart / frequency.QuadPart;
    const std::int64_t remainder = now.QuadPart % frequency.QuadPart;
    return seconds * 1'000'000'000 + remainder * 1'000'000'000 / frequency.QuadPart;
}

} // namespace tovin
