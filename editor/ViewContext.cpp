/*
 * Puts the clamping and window checks shared by the editor's parts around client and host calls.
 */
#include "editor/ViewContext.h"

#include <algorithm>
#include <cmath>

#include "params/KnobClient.h"

namespace tovin {

namespace {
constexpr double animationSeconds = 0.28; // long enough for the ring to settle after a change
} // namespace

double ViewContext::clampedAmount() noexcept {
    const double value = client.amount();
    // std::clamp would pass NaN through, because every comparison with NaN is false.
    if (std::isnan(value)) return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

void ViewContext::repaint() noexcept {
    if (windowExists) host.invalidate();
}

void ViewContext::raise(AccessibleEventKind kind, int child) noexcept {
    if (windowExists) host.raiseAccessibleEvent(kind, child);
}

// Each call restarts the 0.28 s from the current time.
void ViewContext::animate() noexcept { animateUntil = host.nowSeconds() + animationSeconds; }

} // namespace tovin
