/*
 * Pairs a press with the stored previous one by time and per-axis distance.
 */
#include "editor/DoubleClick.h"

#include <cmath>

namespace tovin {

bool DoubleClickTracker::press(double x, double y, double timeSeconds, double intervalSeconds) noexcept {
    const bool paired = pending && timeSeconds >= lastTime && timeSeconds - lastTime <= intervalSeconds &&
                        std::fabs(x - lastX) <= maxDistancePx && std::fabs(y - lastY) <= maxDistancePx;
    // A completed pair clears the flag, so a third press cannot pair again.
    pending = !paired;
    lastX = x;
    lastY = y;
    lastTime = timeSeconds;
    return paired;
}

} // namespace tovin
