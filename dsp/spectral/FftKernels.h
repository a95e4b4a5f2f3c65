#pragma once
// Transform kernels and data checks behind FftPlan (private to dsp/spectral). Every kernel runs
// the same radix-2 decimation-in-time butterflies: it loads a natural-order source into the
// plan's work arrays in bit-reversed order, then runs every stage on split real/imaginary arrays
// (64-byte aligned) with FftPlan's twiddle layout: the stage with half-span f reads entries
// f - 1 .. 2f - 2. The inverse uses the conjugate twiddles and does not scale. The vector
// kernels do the bit-reversed load together with the stages that fit inside one register
// width, so that pass needs no shuffles beyond one transpose; the later stages then run two to a
// pass, keeping each value in registers across both.

#include <complex>
#include <cstddef>
#include <cstdint>

namespace tovin::fft {

struct TransformTables {
    std::size_t size = 0; // N, a power of two >= 2
    const float* twiddleCos = nullptr;
    const float* twiddleSin = nullptr;
    const std::uint32_t* bitReverse = nullptr;
};

// Where the results go: by default the work arrays themselves; with `re` set, the caller's arrays,
// each value multiplied by `scale` (the vector kernels store the last stage there directly, which
// saves a pass). Those arrays may be the source itself: the source is read completely first.
struct TransformOutput {
    float* re = nullptr;
    float* im = nullptr;
    float scale = 1.0f;
};

// sourceIm may be null for a real source (imaginary parts zero). The source needs no particular
// alignment and must not overlap the work arrays.
void transformScalar(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                     float* im, bool inverse, const TransformOutput& output = {}) noexcept;
void transformSse2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                   float* im, bool inverse, const TransformOutput& output = {}) noexcept;
// Only to be called where avx2Supported() is true.
void transformAvx2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                   float* im, bool inverse, const TransformOutput& output = {}) noexcept;

// The 4-lane kernel's first pass alone: the bit-reversed load plus half-spans 1 and 2, into the
// work arrays; size >= 16. For tests of the later stages.
void firstStagesSse2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                     float* im, bool inverse) noexcept;

// The 8-lane kernel's first pass alone: the bit-reversed load plus half-spans 1, 2 and 4, into
// the work arrays; size >= 64. Only where avx2Supported(); for tests of the later stages.
void firstStagesAvx2(const TransformTables& tables, const float* sourceRe, const float* sourceIm, float* re,
                     float* im, bool inverse) noexcept;

// AVX2 and FMA present and enabled by the operating system. The first call makes the check;
// FftPlan::prepare makes it, so real-time callers only read the answer.
bool avx2Supported() noexcept;

// The helpers below dispatch to their 8-lane forms where avx2Supported() and to the baseline
// forms (any x86-64 processor) otherwise. FftPlan calls the form that matches its kernel instead,
// so a plan built for the scalar or SSE2 kernel runs no AVX2 code at all.

// accumulator[i] = fma(gain, source[i], accumulator[i]) for every i, as single fused operations;
// returns whether every sum is finite.
bool multiplyAdd(float* accumulator, const float* source, std::size_t count, float gain) noexcept;

// True when no value is an infinity or a NaN.
bool allFinite(const float* values, std::size_t count) noexcept;

// Full spectrum of a real signal from its half spectrum of size/2 + 1 bins, split into real and
// imaginary arrays of `size` entries: bins above size/2 are the conjugates of their mirror bins.
void expandHermitian(const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept;

// spectrum[k] = (ln values[k], 0). Values must be positive and finite.
void logToSpectrum(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept;

// spectrum[k] = (magnitude[k] * cos p, magnitude[k] * sin p) with p = spectrum[k].imag().
void polarFromPhase(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept;

// The baseline forms of the above, named so that tests can reach them on any processor.
bool multiplyAddScalar(float* accumulator, const float* source, std::size_t count, float gain) noexcept;
bool allFiniteSse2(const float* values, std::size_t count) noexcept;
void expandHermitianScalar(const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept;
void logToSpectrumScalar(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept;
void polarFromPhaseScalar(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept;

// The 8-lane forms of the above; only where avx2Supported(). The logarithm, sine and cosine are
// polynomial approximations within a few units in the last place of single precision.
bool multiplyAddAvx2(float* accumulator, const float* source, std::size_t count, float gain) noexcept;
bool allFiniteAvx2(const float* values, std::size_t count) noexcept;
void expandHermitianAvx2(const std::complex<float>* half, std::size_t size, float* re, float* im) noexcept;
void logToSpectrumAvx2(const float* values, std::complex<float>* spectrum, std::size_t count) noexcept;
void polarFromPhaseAvx2(const float* magnitude, std::complex<float>* spectrum, std::size_t count) noexcept;

} // namespace tovin::fft
