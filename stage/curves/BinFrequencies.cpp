/*
 * Spaces bins evenly from 0 Hz, one step short of Nyquist; an empty span returns before the
 * division.
 */
#include "stage/curves/BinFrequencies.h"

namespace tovin {

void binFrequencies(double sampleRate, std::span<float> out) noexcept {
    if (out.empty()) return;
    const float step = 1.0f / static_cast<float>(out.size());
    const float nyquist = static_cast<float>(sampleRate * 0.5);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(i) * step * nyquist;
}

} // namespace tovin
