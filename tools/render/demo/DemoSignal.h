#pragma once
// The demo's test signal: what a resonance reducer is for, generated rather than recorded. Pink
// noise (a stand-in for a dense mix) ringing in a few narrow resonators well above the smooth
// spectrum, and a voice-like harmonic tone with a light vibrato, sung in syllables. Seeded, so
// every run writes the same samples.
//
// Generated block by block at 48 kHz, stereo: the noise differs a little between the channels,
// the tone and the resonances sit in the centre. Peaks stay below full scale.

#include <array>
#include <cstdint>
#include <span>

namespace tovin::render::demo {

struct Resonance {
    double frequencyHz;
    double quality; // centre frequency over bandwidth
    double gain;    // of the band-pass output added to the noise: the peak's height above it
};

class DemoSignal {
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int channels = 2;
    static constexpr double fundamentalHz = 150.0;
    // Half-way between two of the voice's harmonics, and narrow, as a room mode or a harsh
    // microphone peak would be: resonances to reduce, not the voice's own partials.
    static constexpr std::array<Resonance, 3> resonances{{
        {9.5 * fundamentalHz, 35.0, 20.0},
        {20.5 * fundamentalHz, 40.0, 18.0},
        {37.5 * fundamentalHz, 45.0, 16.0},
    }};

    // Any fixed seed; the demo's files and tests use the default.
    explicit DemoSignal(std::uint64_t seed = 20261220) noexcept;

    // Fills the next samples of both channels (spans of equal length).
    void generate(std::span<float> left, std::span<float> right) noexcept;

private:
    struct Pink {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        double next(double white) noexcept;
    };
    struct BandPass {
        double b0 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        void design(double frequencyHz, double quality) noexcept;
        double next(double x) noexcept;
    };

    double white() noexcept;

    std::uint64_t state;
    Pink commonNoise, leftNoise, rightNoise;
    std::array<BandPass, resonances.size()> resonators;
    double phase = 0.0; // of the tone's fundamental, in cycles
    std::int64_t sample = 0;
};

} // namespace tovin::render::demo
