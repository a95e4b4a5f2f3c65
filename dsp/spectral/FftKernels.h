#pragma once
// The elementwise kernels around the transforms (private to dsp/spectral): the framer's
// overlap-add, the inverse transform's Hermitian expansion and scaling, the forward transform's
// complex pairs and the filter design's logarithm and polar form. Each has one body over a lane type (FftKernels.cpp, FftKernelsAvx2.cpp) and gives
// the same bits at every width; the width is the caller's plan's, so a plan built narrow runs no
// AVX2 code at all.

#include "dsp/spectral/SplitFft.h"

#include <complex>
#include <cstddef>

namespace tovin::fft {

// accumulator[i] = fma(gain, source[i], accumulator[i]) for every i, each rounded once (the
// wide form uses the processor's FMA, the others an exact emulation: the same bits); returns
// whether every sum is finite.
bool multiplyAdd(Width width, float* accumulator, const float* source, std::size_t count, float gain) noexcept;

// Full spectrum of a real signal from its half spectrum of size/2 + 1 bins, split into real and
// imaginary arrays of `size` entries: bins above size/2 are the conjugates of their mirror bins.
// Pure data movement, so its wide form is written with AVX2's permutes directly.
void expandHermitian(Width width, const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept;

// spectrum[k] = (re[k], im[k]): split arrays back to complex pairs.
void joinComplex(Width width, const float* re, const float* im, std::complex<float>* spectrum,
                 std::size_t count) noexcept;

// destination[k] = source[k] * factor.
void scaledCopy(Width width, const float* source, float* destination, std::size_t count, float factor) noexcept;

// spectrum[k] = (ln values[k], 0), with vmath::log. Values must be positive and finite.
void logToSpectrum(Width width, const float* values, std::complex<float>* spectrum, std::size_t count) noexcept;

// spectrum[k] = (magnitude[k] * cos p, magnitude[k] * sin p) with p = spectrum[k].imag(), with
// vmath::sinCos.
void polarFromPhase(Width width, const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept;

// The wide forms, only where cpu::hasAvx2(); the entries above choose them.
void transformWide(const TransformTables<float>& tables, const float* sourceRe, const float* sourceIm, float* re,
                   float* im, bool inverse, const TransformOutput<float>& output) noexcept;
void transformWide(const TransformTables<double>& tables, const double* sourceRe, const double* sourceIm, double* re,
                   double* im, bool inverse, const TransformOutput<double>& output) noexcept;
void expandHermitianWide(const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept;
bool multiplyAddWide(float* accumulator, const float* source, std::size_t count, float gain) noexcept;
void joinComplexWide(const float* re, const float* im, std::complex<float>* spectrum, std::size_t count) noexcept;
void scaledCopyWide(const float* source, float* destination, std::size_t count, float factor) noexcept;
void logToSpectrumWide(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept;
void polarFromPhaseWide(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept;

} // namespace tovin::fft
