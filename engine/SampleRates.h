#pragma once
// The host rates the signal path is built for; anything else is refused at preparation.

namespace tovin {

constexpr bool isSupportedSampleRate(double sampleRate) noexcept {
    return sampleRate == 44100.0 || sampleRate == 48000.0 || sampleRate == 88200.0 || sampleRate == 96000.0;
}

} // namespace tovin
