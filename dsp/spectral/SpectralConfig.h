#pragma once
// Geometry and wiring of the spectral engine, fixed at preparation.

#include "dsp/spectral/EngineStatus.h"
#include "dsp/spectral/FrameGeometry.h"
#include "dsp/spectral/SpectralControls.h"
#include "dsp/spectral/SpectralFramer.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovin {

// Writes |in[i]| to out[i]; false when the lengths differ. Called on the engine's thread.
using MagnitudeKernel = bool (*)(std::span<const std::complex<float>> in, std::span<float> out,
                                 void* context) noexcept;
// c[i] = fma(a[i], b[i], c[i]); false unless all three lengths are equal.
using MultiplyAddKernel = bool (*)(std::span<const float> a, std::span<const float> b, std::span<float> c,
                                   void* context) noexcept;
// Sees each channel's new gain curve (bins entries) once per frame.
using FrameObserver = void (*)(void* context, std::size_t channel, std::span<const float> gainCurve) noexcept;

// The frame geometry (its sample rate and overlap included) and what the engine is wired with.
struct SpectralConfig : FrameGeometry {
    std::uint32_t smoothingPasses = 0;  // 3-tap passes over each magnitude spectrum
    SpectralControls controls;          // initial live controls
    MagnitudeKernel magnitudeKernel = nullptr;
    MultiplyAddKernel multiplyAddKernel = nullptr;
    void* kernelContext = nullptr;
    void* observerContext = nullptr;
    FrameObserver frameObserver = nullptr; // optional
};

inline constexpr std::uint64_t maxSpectralChannels = SpectralFramer::maxChannels;
inline constexpr std::uint64_t maxSpectralFftSize = 131072;
inline constexpr std::uint64_t maxSpectralBlockSize = SpectralFramer::maxBlockLimit;
inline constexpr std::uint32_t maxSpectralOverlap = 64;
inline constexpr std::uint32_t maxSmoothingPasses = 64;

// The configuration's own rules: missingFunction when a kernel is missing (checked first), then
// invalidGeometry for any geometry rule, then invalidControls; ok otherwise.
EngineStatus checkSpectralConfig(const SpectralConfig& config) noexcept;

} // namespace tovin
