#pragma once
// Short-time Fourier framer: cuts a main and a detector signal (1 or 2 channels each) into
// overlapping windowed frames of n samples every hop samples, zero-pads them to N, hands both
// signals' half spectra to a per-frame callback, transforms the (possibly modified) main spectra
// back and overlap-adds them into the output.
//
// Latency: the output is the input delayed by exactly n samples, whatever the call sizes, hop and
// first frame offset; output before the first frame is zero. Frames fall at sample counts
// firstFrameOffset + k * hop, independent of how the input is cut into calls. In window mode 1
// all N inverse-transformed samples are added, so a filter's tail of up to N - n samples reaches
// the output; in mode 2 the first n samples are weighted by the synthesis window.
//
// Cost per frame and channel: two forward and one inverse transform of size N plus O(N) windowing
// and overlap-add; per sample only ring bookkeeping. prepare() allocates everything; process() and
// reset() never allocate, lock or throw. One thread at a time.

#include "dsp/spectral/AlignedAllocator.h"
#include "dsp/spectral/FftPlan.h"
#include "dsp/spectral/FrameGeometry.h"
#include "dsp/spectral/FramerStatus.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <span>

namespace tovin {

// What the callback sees of one frame. It may modify the main spectra in place; the rest is
// read-only. A channel whose detector frame equals its main frame may show the main spectrum as
// its detector spectrum, so a callback reads the detector spectra before it modifies the main
// ones. With one channel the second spectra are empty spans with null data.
struct FrameView : FrameGeometry {
    std::uint64_t sampleCount = 0; // samples pushed before this frame: it holds samples
                                   // sampleCount - n .. sampleCount - 1
    std::array<std::span<std::complex<float>>, 2> mainSpectra;
    std::array<std::span<const std::complex<float>>, 2> detectorSpectra;
};

// Called once per frame on the processing thread; returns false to fail the frame. Must not
// throw, allocate or block.
using FrameCallback = bool (*)(void* context, const FrameView& frame);

class SpectralFramer {
public:
    static constexpr std::uint64_t maxChannels = 2;
    static constexpr std::uint64_t maxBlockLimit = 1'048'576;

    SpectralFramer() noexcept;
    ~SpectralFramer();
    SpectralFramer(SpectralFramer&&) noexcept;
    SpectralFramer& operator=(SpectralFramer&&) noexcept;

    // Checks callback (noCallback), geometry (invalidGeometry) and windows (invalidWindow) in that
    // order, then builds a new framer that replaces the previous one only on success. The windows
    // are copied. Throws std::bad_alloc when memory runs out, leaving the previous framer in place.
    FramerStatus prepare(const FrameGeometry& geometry, std::span<const float> analysisWindow,
                         std::span<const float> synthesisWindow, FrameCallback callback, void* context);

    // Each array holds exactly `channels` spans of `count` samples (null allowed when count is 0).
    // Outputs may alias inputs but not each other. Outputs are written only on success; validation
    // failures leave the framer untouched.
    FramerStatus process(std::span<const std::span<const float>> mainInputs,
                         std::span<const std::span<const float>> detectorInputs,
                         std::span<const std::span<float>> outputs, std::uint64_t count) noexcept;

    // Back to the just-prepared state (clears the failure); does nothing when unprepared.
    void reset() noexcept;

    bool prepared() const noexcept { return state != nullptr; }
    bool failed() const noexcept;
    std::uint64_t latency() const noexcept;     // n, or 0 when unprepared
    std::uint64_t sampleCount() const noexcept; // samples pushed since reset

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace tovin
