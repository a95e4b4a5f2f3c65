#pragma once
// The signal path's limits, written once here, at the deepest layer they bind; the engine and the
// effect refuse what the stage would refuse by reading them from here.

#include <array>
#include <cstdint>

namespace tovin {

// The host rates the signal path is built for, exactly; anything else is refused at preparation.
inline constexpr std::array<double, 4> supportedSampleRates = {44100.0, 48000.0, 88200.0, 96000.0};

constexpr bool isSupportedSampleRate(double sampleRate) noexcept {
    for (const double rate : supportedSampleRates) {
        if (sampleRate == rate) return true;
    }
    return false;
}

// The largest host block the plug-in accepts; it bounds every buffer that preparation sizes.
inline constexpr std::int32_t maxHostBlock = 65536;

// From this rate up the spectral frames are twice as long (so they last about as long everywhere)
// and the engine's look-ahead grows with them.
inline constexpr double highSampleRate = 88200.0;

} // namespace tovin
