#pragma once
// The shape of the short-time frames: the one record that preparation fills, the spectral
// engine's configuration carries, the framer is prepared with and every frame's callback sees.
// Records that need more (the engine's wiring, the stage's asset rates, a frame's spectra) extend
// it rather than copy its fields.

#include <cstdint>

namespace tovin {

struct FrameGeometry {
    std::uint64_t channels = 0;         // 1 or 2
    std::uint64_t windowLength = 0;     // n; the half spectra hold N / 2 + 1 bins
    std::uint64_t fftSize = 0;          // N, a power of two, N >= 2n so a frame's filtering is linear
    std::uint64_t hopSize = 0;          // divides n
    std::uint64_t maxBlockSize = 0;     // largest sample count of one process call
    float overlapAddGain = 1.0f;        // applied to every inverse-transformed sample
    std::uint32_t windowMode = 1;       // 1: no synthesis window; 2: synthesis window of n samples
    std::uint64_t firstFrameOffset = 0; // sample count of the first frame, at most hop
    double sampleRate = 0.0;            // not read by the framer
    std::uint32_t overlap = 0;          // n / hop; not read by the framer

    std::uint64_t bins() const noexcept { return fftSize / 2 + 1; }
};

} // namespace tovin
