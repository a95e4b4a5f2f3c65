#pragma once
// The elementwise kernels around the transforms (private to dsp/spectral): the framer's
// overlap-add, the real transforms' half-size packing and complex pairs, and the filter design's
// passes between its transforms. Each has one body over a lane type (FftKernels.cpp, FftKernelsAvx2.cpp) and gives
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

// The filter design's passes between its N/2-point transforms (MinimumPhaseDesigner): each
// gives the values the pass-by-pass path (logarithm, real inverse, fold, real forward, polar
// form, ...) would hand the next transform, bit for bit, in one pass that writes them where that
// transform reads them. c[k] = magnitude[k] + offset for the N/2 + 1 = half + 1 requested
// magnitudes; (cosK, sinK) as above; half a power of two. The logarithm is vmath::log's, the polar
// form vmath::sinCos.
//
// z (half values each) of the log spectrum (ln c[k], 0), as pairsFromSpectrum makes it. Returns
// whether every c is positive and finite; if not, z is of no use. offset >= 2^-102, which makes
// every positive c a normal float: a smaller c can only come from an A near -offset, whose sum
// with offset is exact and so a multiple of A's unit in the last place, at least 2^-126.
bool logPairs(Width width, const float* magnitude, float offset, const float* cosK, const float* sinK, std::size_t half,
              float* zRe, float* zIm) noexcept;
// The causal cepstrum's sample pairs from the unscaled results (re, im) of the inverse transform
// of logPairs' z: the real inverse's samples x = (re, im) * scale as pairs, then x[0],
// 2 x[1 .. half - 1], x[half] and zeros. Writes the pairs up to half / 2 only (foldIm[half / 2]
// only if half = 1): the rest of foldRe and foldIm must hold zeros.
void foldCepstrum(Width width, const float* re, const float* im, float scale, std::size_t half, float* foldRe,
                  float* foldIm) noexcept;
// What inverseReal's checks find in polarPairs' bins: every part below the bound in magnitude,
// every part finite, the imaginary parts of DC and Nyquist exactly +-0.
struct PolarChecks {
    bool bounded = true;
    bool finite = true;
    bool realEnds = true;
};
// From z (the transform of foldCepstrum's pairs), the half values that pairsFromSpectrum makes
// of the bins c[k] (cos p[k], sin p[k]), p[k] the imaginary part of spectrumFromPairs' bin k.
PolarChecks polarPairs(Width width, const float* zRe, const float* zIm, const float* magnitude, float offset,
                       const float* cosK, const float* sinK, std::size_t half, float bound, float* outRe,
                       float* outIm) noexcept;
// The sample pairs of x[j] window[j] for j < half and zeros from half on, from the unscaled
// results of an inverse transform (x as in foldCepstrum); writes the pairs up to half / 2 (and
// foldIm[0] if half = 1), like foldCepstrum. Returns whether every sample is below the bound in
// magnitude.
bool windowPairs(Width width, const float* re, const float* im, float scale, const float* window, std::size_t half,
                 float bound, float* foldRe, float* foldIm) noexcept;

// The wide forms (FftKernelsAvx2.cpp), only at Width::wide; the entries above choose them.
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
// The filter design's passes, without the entries the entry points above do one by one; the
// largest mark (FftLoops.h) where they check.
int logPairsWide(const float* magnitude, float offset, const float* cosK, const float* sinK, std::size_t half,
                 float* zRe, float* zIm) noexcept;
void foldCepstrumWide(const float* re, const float* im, float scale, std::size_t half, float* foldRe,
                      float* foldIm) noexcept;
int polarPairsWide(const float* zRe, const float* zIm, const float* magnitude, float offset, const float* cosK,
                   const float* sinK, std::size_t half, float* outRe, float* outIm) noexcept;
int windowPairsWide(const float* re, const float* im, float scale, const float* window, std::size_t half, float* foldRe,
                    float* foldIm) noexcept;

} // namespace tovin::fft
