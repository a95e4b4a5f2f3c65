#pragma once
// Fixed delay of stereo double-precision frames: a ring of delay + 1 frames in which each new
// frame is written under the index, the index advances, and the frame now under it, written
// `delay` frames earlier, comes out. Sized in prepare, O(1) and allocation-free per frame.

#include <cstddef>
#include <vector>

namespace tovin {

struct StereoFrame {
    double left = 0.0;
    double right = 0.0;
};

class FrameDelay {
public:
    // Allocates delay + 1 zeroed frames; may throw std::bad_alloc, leaving the old state.
    void prepare(std::size_t delay);

    // Zeroes the ring and rewinds the index.
    void clear() noexcept;

    StereoFrame push(StereoFrame frame) noexcept {
        frames[index] = frame;
        index = index + 1 == frames.size() ? 0 : index + 1;
        return frames[index];
    }

    std::size_t delay() const noexcept { return frames.empty() ? 0 : frames.size() - 1; }

private:
    std::vector<StereoFrame> frames{StereoFrame{}};
    std::size_t index = 0;
};

} // namespace tovin
