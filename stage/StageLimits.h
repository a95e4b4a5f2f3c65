#pragma once
// The signal path's limits, written once here, at the deepest layer they bind; the engine and the
// effect refuse what the stage would refuse by reading them from here.

#include <algorithm>
#include <array>
#include <cstdint>

namespace tovin {

// The host rates the signal path is built for, exactly; anything else is refused at preparation.
// Every per-rate size (frames, look-ahead, resampler) follows from the rate by rule, so a rate
// added here needs no table of its own elsewhere.
inline constexpr std::array<double, 10> supportedSampleRates = {22050.0, 32000.0,  44100.0,  48000.0,  88200.0,
                                                                96000.0, 176400.0, 192000.0, 352800.0, 384000.0};
// Ascending, so front() and back() are the extremes that sizes are checked against.
static_assert(std::is_sorted(supportedSampleRates.begin(), supportedSampleRates.end()));

constexpr bool isSupportedSampleRate(double sampleRate) noexcept {
    for (const double rate : supportedSampleRates) {
        if (sampleRate == rate) return true;
    }
    return false;
}

// The largest host block the plug-in accepts; it bounds every buffer that preparation sizes.
inline constexpr std::int32_t maxHostBlock = 65536;

// Spectral frames last about as long at every rate: the power of two whose duration is nearest
// that of 2048 samples at 48 kHz (43 ms). So 2048 at 44.1/48 kHz, doubling with each doubling of
// the rate, and 1024 at 22.05 and 32 kHz (at 32 kHz 32 ms is nearer than 64 ms). The engine's
// look-ahead and batching grow with the frame.
constexpr std::uint64_t spectralFrameFor(double sampleRate) noexcept {
    constexpr double referenceSeconds = 2048.0 / 48000.0;
    std::uint64_t frame = 1;
    // Doubling while the next size is nearer: durations grow monotonically, so the first miss ends it.
    while (frame < (std::uint64_t{1} << 40)) {
        const double here = static_cast<double>(frame) / sampleRate - referenceSeconds;
        const double next = static_cast<double>(2 * frame) / sampleRate - referenceSeconds;
        if ((next < 0.0 ? -next : next) >= (here < 0.0 ? -here : here)) break;
        frame *= 2;
    }
    return frame;
}

// The largest frame any supported rate uses; sizes that must hold a frame are checked against it.
constexpr std::uint64_t largestSpectralFrame() noexcept {
    std::uint64_t largest = 0;
    for (const double rate : supportedSampleRates) {
        if (spectralFrameFor(rate) > largest) largest = spectralFrameFor(rate);
    }
    return largest;
}

} // namespace tovin
