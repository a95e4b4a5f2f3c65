#include "tools/render/demo/DemoSignal.h"

#include <cmath>
#include <numbers>

namespace tovin::render::demo {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// The voice's vowel: three broad formants, which belong to the smooth envelope a reducer keeps.
struct Formant {
    double frequencyHz;
    double bandwidthHz;
};
constexpr Formant formants[] = {{650.0, 140.0}, {1080.0, 180.0}, {2450.0, 300.0}};

double formantWeight(double frequencyHz) noexcept {
    double weight = 0.08; // the spectrum between formants does not fall silent
    for (const Formant& f : formants) {
        const double x = (frequencyHz - f.frequencyHz) / f.bandwidthHz;
        weight += 1.0 / (1.0 + x * x);
    }
    return weight;
}

constexpr int maxHarmonics = 48;      // up to about 7 kHz: a voice's partials above that drown in breath
constexpr double toneTopHz = 12000.0; // harmonics above add nothing to hear, only aliasing risk

// Noise about 20 dB under full scale, well inside the effect's working range, and the voice a
// little under it; together with the resonances the peaks stay below full scale.
constexpr double noiseLevel = 0.3;
constexpr double toneLevel = 0.15;

} // namespace

double DemoSignal::Pink::next(double white) noexcept {
    // Kellet's refined filter: a sum of one-pole lowpasses within 0.05 dB of -3 dB per octave.
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.96900 * b2 + white * 0.1538520;
    b3 = 0.86650 * b3 + white * 0.3104856;
    b4 = 0.55000 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.0168980;
    const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
    b6 = white * 0.115926;
    return pink * 0.11; // brings the sum back to about the white input's level
}

void DemoSignal::BandPass::design(double frequencyHz, double quality) noexcept {
    // Band-pass with unit gain at its centre, so the resonance's height is its gain alone.
    const double w0 = twoPi * frequencyHz / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * quality);
    const double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    a1 = -2.0 * std::cos(w0) / a0;
    a2 = (1.0 - alpha) / a0;
}

double DemoSignal::BandPass::next(double x) noexcept {
    const double y = b0 * (x - x2) - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

DemoSignal::DemoSignal(std::uint64_t seed) noexcept : state(seed | 1) {
    for (std::size_t i = 0; i < resonances.size(); ++i)
        resonators[i].design(resonances[i].frequencyHz, resonances[i].quality);
}

double DemoSignal::white() noexcept {
    // xorshift64*: the same numbers on every platform, unlike the standard distributions.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t bits = state * 0x2545F4914F6CDD1DULL;
    return static_cast<double>(bits >> 11) * (2.0 / 9007199254740992.0) - 1.0; // 53 bits to -1..1
}

void DemoSignal::generate(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t count = left.size() < right.size() ? left.size() : right.size();
    for (std::size_t i = 0; i < count; ++i, ++sample) {
        const double t = static_cast<double>(sample) / sampleRate;

        const double common = commonNoise.next(white());
        const double leftOnly = leftNoise.next(white());
        const double rightOnly = rightNoise.next(white());

        // A sung note with a light vibrato; wide vibrato would sweep harmonics across the resonances.
        const double pitchHz = fundamentalHz * (1.0 + 0.004 * std::sin(twoPi * 5.3 * t));
        phase += pitchHz / sampleRate;
        phase -= std::floor(phase);
        const double syllable = std::sin(twoPi * 2.6 * t);
        const double envelope = 0.3 + 0.7 * std::sqrt(syllable > 0.0 ? syllable : 0.0);
        double tone = 0.0;
        for (int k = 1; k <= maxHarmonics && k * pitchHz < toneTopHz; ++k)
            tone += formantWeight(k * pitchHz) / k * std::sin(twoPi * k * phase);
        tone *= toneLevel * envelope;

        const double bed = noiseLevel * common;
        double rings = 0.0;
        for (std::size_t r = 0; r < resonances.size(); ++r) rings += resonances[r].gain * resonators[r].next(bed);
        const double centre = bed + tone;

        left[i] = static_cast<float>(centre + rings + 0.4 * noiseLevel * leftOnly);
        right[i] = static_cast<float>(centre + rings + 0.4 * noiseLevel * rightOnly);
    }
}

} // namespace tovin::render::demo
