#pragma once
// The elementwise kernels the stage wires into the spectral engine: hypot and fma per bin. Real-time safe.

#include <complex>
#include <span>

namespace tovin {

// out[i] = hypot(re, im) of in[i]; false when the lengths differ.
bool magnitudeKernel(std::span<const std::complex<float>> in, std::span<float> out, void* context) noexcept;

// c[i] = fma(a[i], b[i], c[i]); false unless all three lengths are equal.
bool multiplyAddKernel(std::span<const float> a, std::span<const float> b, std::span<float> c,
                       void* context) noexcept;

} // namespace tovin
