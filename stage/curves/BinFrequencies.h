#pragma once
// The bin-frequency grid of the per-bin tables: out[i] = i / n * (sampleRate / 2), n = out.size(),
// in single precision. With n = frameSize + 1 the last bin sits just below Nyquist.

#include <span>

namespace tovin {

void binFrequencies(double sampleRate, std::span<float> out) noexcept;

} // namespace tovin
