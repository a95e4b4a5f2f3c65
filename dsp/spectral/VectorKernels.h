#pragma once
// Vectorised forms of the two elementwise kernels the engine calls per frame and channel
// (SpectralConfig::magnitudeKernel and ::multiplyAddKernel). A drop-in for the plain
// hypot / fma loops, which run as one library call per bin.

#include <complex>
#include <cstddef>
#include <span>

namespace tovin {

// out[i] = |in[i]|, computed as sqrt(re^2 + im^2) in double precision (the squares are exact
// there, so this is hypot to within the last place, without overflow); false when the lengths
// differ.
bool vectorMagnitudeKernel(std::span<const std::complex<float>> in, std::span<float> out, void* context) noexcept;

// c[i] = fma(a[i], b[i], c[i]), bit for bit, without an FMA unit (vmath::fusedMultiplyAdd);
// false unless all three lengths are equal.
bool vectorMultiplyAddKernel(std::span<const float> a, std::span<const float> b, std::span<float> c,
                             void* context) noexcept;

namespace vectorKernels {
// The wide forms (VectorKernelsAvx2.cpp), only where simd::widest() is wide: values holds count
// (re, im) pairs.
void magnitudeWide(const float* values, float* result, std::size_t count) noexcept;
void multiplyAddWide(const float* x, const float* y, float* z, std::size_t count) noexcept;
} // namespace vectorKernels

} // namespace tovin
