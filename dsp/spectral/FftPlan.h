#pragma once
// Single-precision radix-2 FFT of one power-of-two size N (2 to 1,048,576), the two real-signal
// wrappers the framer runs on every frame, and their N/2-point core with its tables for the filter
// designer, which runs its own passes around it.
//
// prepare() allocates and fills every table; the transforms then work on preallocated arrays and
// never allocate, lock or throw. A complex transform costs N/2 * log2(N) butterflies. The real
// wrappers pack the N samples as N/2 complex values (even samples real, odd imaginary), run the
// N/2-point transform and one O(N) pass that separates the two halves' spectra: a little over
// half the complex transform's cost. The butterflies (SplitFft.h) run 4 lanes wide on any x86-64
// processor or 8 lanes wide with AVX2, chosen once per plan; every kernel computes the same
// radix-2 butterflies and the same packing passes with the same roundings, so all kernels give
// the same bits.
//
// Forward convention e^(-i*theta); the inverse transforms scale by 1/N, so inverse(forward(x)) = x.
// Complex values are stored as (real, imaginary) float pairs, real first. Inputs are checked for
// finiteness before a transform and results after it; the real wrappers test the results only of
// inputs from 2^96 up, as smaller ones cannot overflow at any size. One thread at a time.

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/SplitFft.h"
#include "dsp/spectral/TransformStatus.h"

#include <complex>
#include <cstdint>
#include <span>

namespace tovin {

class FftPlan {
public:
    // Which butterfly width the plan uses. automatic picks the widest one the processor supports;
    // the others exist so tests and benchmarks can force a narrower path. A scalar or SSE2 plan
    // runs no AVX2 code at all.
    enum class Kernel : std::uint32_t { automatic, scalar, sse2, avx2 };

    static constexpr std::uint64_t minSize = 2;
    static constexpr std::uint64_t maxSize = 1'048'576;
    // Below this magnitude the real transforms' inputs cannot overflow at any size, so their
    // results need no test.
    static constexpr float boundedMagnitude = 0x1p96f;

    FftPlan() noexcept = default;

    // badSpan unless size is a power of two in [minSize, maxSize] and the kernel is available;
    // otherwise builds all tables and replaces the previous ones. Throws std::bad_alloc when memory
    // runs out, leaving the plan as it was.
    TransformStatus prepare(std::uint64_t size, Kernel kernel = Kernel::automatic);

    // input: N samples; output: N/2 + 1 bins, DC to Nyquist, with exactly zero imaginary parts at
    // DC and Nyquist. The output is written only on success.
    TransformStatus forwardReal(std::span<const float> input, std::span<std::complex<float>> output) noexcept;

    // input: N/2 + 1 bins (imaginary parts of DC and Nyquist exactly +-0); output: N samples,
    // scaled by 1/N. The output is written only on success.
    TransformStatus inverseReal(std::span<const std::complex<float>> input, std::span<float> output) noexcept;

    // Complex transforms of the caller's split arrays in place, natural order in and out (the
    // inverse scales by 1/N). Not used on the audio path; they expose the butterflies on their own.
    // On a non-finite result (nonFiniteResult) the arrays hold that result.
    TransformStatus forwardComplex(std::span<float> re, std::span<float> im) noexcept;
    TransformStatus inverseComplex(std::span<float> re, std::span<float> im) noexcept;

    // For a caller that runs its own passes around the real transforms' N/2-point core (the filter
    // designer, which makes and consumes the packed values in its own loops): the core's tables,
    // the packing passes' twiddles e^(-i pi k / (N/2)) for k = 0 .. N/2 - 1, and forwardReal's
    // step after its transform. spectrumFromHalf turns z's transform (N/2 values in each array)
    // into output's N/2 + 1 bins, written only on success; bounded says every sample of the
    // transformed signal was finite and below boundedMagnitude, as forwardReal finds before its
    // transform (otherwise the bins are tested).
    fft::TransformTables<float> halfTables() const noexcept;
    const float* packingCos() const noexcept { return twiddleCos.data() + transformSize / 2; }
    const float* packingSin() const noexcept { return twiddleSin.data() + transformSize / 2; }
    TransformStatus spectrumFromHalf(const float* zRe, const float* zIm, bool bounded,
                                     std::span<std::complex<float>> output) noexcept;

    std::uint64_t size() const noexcept { return transformSize; }
    Kernel kernel() const noexcept { return activeKernel; }
    // The vector width of the plan's kernel, for the elementwise loops that go with it.
    fft::Width width() const noexcept;

    // Whether this processor can run the kernel (automatic, scalar and sse2 always can).
    static bool kernelAvailable(Kernel kernel) noexcept;

private:
    TransformStatus runComplex(std::span<float> re, std::span<float> im, bool inverse) noexcept;
    // Bit-reversed load of a natural-order source into re/im, then every stage; with outRe set the
    // results go there instead (scaled by 1/N for the inverse).
    void transform(const float* sourceRe, const float* sourceIm, bool inverse, float* outRe = nullptr,
                   float* outIm = nullptr) noexcept;
    std::uint64_t transformSize = 0;
    Kernel activeKernel = Kernel::scalar;
    AlignedVector<float> re; // work arrays: the transform's result
    AlignedVector<float> im;
    AlignedVector<float> packedRe; // inverseReal's N/2-point spectrum of the sample pairs
    AlignedVector<float> packedIm;
    AlignedVector<std::complex<float>> spectrumScratch; // forwardReal's bins when they may overflow
    AlignedVector<float> twiddleCos;                    // from entry 1 on: stage with half-span f owns f - 1 .. 2f - 2
    AlignedVector<float> twiddleSin;                    // sines of negative angles, laid out the same
    AlignedVector<std::uint32_t> bitReverse;
    AlignedVector<std::uint32_t> halfBitReverse; // the N/2-point transform's
};

} // namespace tovin
