/*
 * Allocates the new ring before swapping it in, so a failed allocation leaves the old delay
 * intact.
 */
#include "engine/FrameDelay.h"

namespace tovin {

void FrameDelay::prepare(std::size_t delay) {
    std::vector<StereoFrame> fresh(delay + 1);
    frames.swap(fresh);
    index = 0;
}

void FrameDelay::clear() noexcept {
    for (StereoFrame& frame : frames) frame = StereoFrame{};
    index = 0;
}

} // namespace tovin
