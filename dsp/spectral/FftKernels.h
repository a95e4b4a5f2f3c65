#pragma once
// The elementwise kernels around the transforms (private to dsp/spectral): the framer's
// overlap-add, the real transforms' half-size packing and complex pairs, and the filter design's
// logarithm and polar form. Each has one body over a lane type (FftKernels.cpp, FftKernelsAvx2.cpp) and gives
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

// spectrum[k] = (re[k], im[k]) * factor: split arrays back to complex pairs.
void joinComplex(Width width, const float* re, const float* im, std::complex<float>* spectrum, std::size_t count,
                 float factor) noexcept;

// The real-signal wrappers' half-size packing. A real signal x of N = 2 half samples is
// transformed as the half-point complex signal z[m] = x[2m] + i x[2m + 1]; these passes turn z's
// transform into x's N/2 + 1 bins and back. (cosK, sinK) hold e^(-i pi k / half) for
// k = 0 .. half - 1, the N-point plan's last stage. half >= 1.
//
// spectrum (half + 1 bins) from z's transform (half values each), the imaginary parts of DC and
// Nyquist exactly zero.
void spectrumFromPairs(Width width, const float* zRe, const float* zIm, const float* cosK, const float* sinK,
                       std::size_t half, std::complex<float>* spectrum) noexcept;
// The half values whose unscaled inverse transform, scaled by 1/N, gives x's pairs, from its
// half + 1 bins.
void pairsFromSpectrum(Width width, const std::complex<float>* spectrum, const float* cosK, const float* sinK,
                       std::size_t half, float* zRe, float* zIm) noexcept;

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
void transformPairsWide(const TransformTables<float>& tables, const float* pairs, float* re, float* im) noexcept;
bool multiplyAddWide(float* accumulator, const float* source, std::size_t count, float gain) noexcept;
void joinComplexWide(const float* re, const float* im, std::complex<float>* spectrum, std::size_t count,
                     float factor) noexcept;
void spectrumFromPairsWide(const float* zRe, const float* zIm, const float* cosK, const float* sinK, std::size_t half,
                           std::complex<float>* spectrum) noexcept;
void pairsFromSpectrumWide(const std::complex<float>* spectrum, const float* cosK, const float* sinK,
                           std::size_t half, float* zRe, float* zIm) noexcept;
void logToSpectrumWide(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept;
void polarFromPhaseWide(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept;

} // namespace tovin::fft
