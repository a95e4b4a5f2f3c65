#pragma once
// Turns a desired magnitude response into a causal, minimum-phase frequency response whose
// impulse response is truncated to N/2 samples under a caller's window (real-cepstrum method).
// Because the response is at most N/2 samples long, multiplying it onto the spectrum of a frame
// of at most N/2 samples zero-padded to N filters linearly, not circularly.
//
// Cost per design: four real transforms of size N plus O(N) logs, sines and cosines. Each real
// transform runs as its N/2-point complex core, and the passes between the cores (FftKernels.h)
// make each core's input straight from the previous core's output: no interleaved spectrum or
// signal is stored in between. prepare() allocates; design() never allocates, locks or throws.
// One designer per channel, one thread at a time.

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/FftPlan.h"
#include "dsp/spectral/TransformStatus.h"

#include <complex>
#include <cstdint>
#include <span>

namespace tovin {

class MinimumPhaseDesigner {
public:
    // Added to every requested magnitude so its logarithm stays finite for a requested zero
    // (-120 dB, below anything the gain curves ask for).
    static constexpr float magnitudeOffset = 1e-6f;
    static_assert(magnitudeOffset >= 0x1p-102f, "fft::logPairs needs every positive A + offset normal");

    MinimumPhaseDesigner() noexcept = default;

    // sizeMismatch unless size == transformSize (callers pass the FFT size twice); otherwise the
    // plan's status (badSpan for a size that is not a power of two in range). On success every
    // buffer is replaced; throws std::bad_alloc when memory runs out, leaving the designer as it was.
    TransformStatus prepare(std::uint64_t size, std::uint64_t transformSize);

    // magnitude: N/2 + 1 linear gains (DC to Nyquist); window: N/2 truncation weights applied to
    // the impulse response; response: N/2 + 1 bins of the designed filter, written only on success.
    TransformStatus design(std::span<const float> magnitude, std::span<const float> window,
                           std::span<std::complex<float>> response) noexcept;

    std::uint64_t size() const noexcept { return designSize; }

private:
    // The N/2-point transform from (sourceRe, sourceIm) into the work arrays (a copy when N = 2).
    void transformHalf(const float* sourceRe, const float* sourceIm, bool inverse) noexcept;

    std::uint64_t designSize = 0;
    FftPlan plan;
    // The inverse transforms' inputs: the log spectrum's, then the designed spectrum's packed values.
    AlignedVector<float> packedRe;
    AlignedVector<float> packedIm;
    // The forward transforms' inputs, the sample pairs of the folded cepstrum and of the truncated
    // impulse response: only the first half + 1 samples are ever non-zero, so the pairs from
    // N/4 + 1 on stay zero from preparation instead of being cleared every design.
    AlignedVector<float> pairsRe;
    AlignedVector<float> pairsIm;
    AlignedVector<float> workRe; // every transform's result
    AlignedVector<float> workIm;
};

} // namespace tovin
