#pragma once
// Butterfly kernels and data checks behind FftPlan (private to dsp/spectral). Every kernel runs
// the same radix-2 decimation-in-time stages on split real/imaginary arrays that are already in
// bit-reversed order, 64-byte aligned, with FftPlan's twiddle layout: the stage with half-span f
// reads twiddleCos/twiddleSin entries f - 1 .. 2f - 2. The inverse uses the conjugate twiddles and
// does not scale.

#include <cstddef>

namespace tovin::fft {

void butterfliesScalar(float* re, float* im, std::size_t size, const float* twiddleCos,
                       const float* twiddleSin, bool inverse) noexcept;
void butterfliesSse2(float* re, float* im, std::size_t size, const float* twiddleCos,
                     const float* twiddleSin, bool inverse) noexcept;
// Only to be called where avx2Supported() is true.
void butterfliesAvx2(float* re, float* im, std::size_t size, const float* twiddleCos,
                     const float* twiddleSin, bool inverse) noexcept;

// AVX2 and FMA present and enabled by the operating system; checked once.
bool avx2Supported() noexcept;

// accumulator[i] = fma(gain, source[i], accumulator[i]) for every i, as single fused operations;
// returns whether every sum is finite. The AVX2 form is only to be called where avx2Supported().
bool multiplyAddScalar(float* accumulator, const float* source, std::size_t count, float gain) noexcept;
bool multiplyAddAvx2(float* accumulator, const float* source, std::size_t count, float gain) noexcept;

// True when no value is an infinity or a NaN.
bool allFinite(const float* values, std::size_t count) noexcept;

} // namespace tovin::fft
