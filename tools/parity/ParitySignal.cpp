#include "tools/parity/ParitySignal.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tovin::parity {

namespace {

constexpr double pi = 3.14159265358979323846;

// Seeded xorshift64*: the same stream on every platform, unlike the standard distributions.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state(seed) {}

    // Uniform in [-1, 1).
    double next() noexcept {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t bits = state * 0x2545F4914F6CDD1DULL;
        return static_cast<double>(bits >> 11) * 0x1.0p-53 * 2.0 - 1.0;
    }

private:
    std::uint64_t state;
};

// cos and sin of an angle in [0, pi] by their power series: plain arithmetic, identical
// everywhere (the C libraries' sin and cos may differ in the last bit between platforms).
void cosSin(double angle, double& c, double& s) noexcept {
    double term = 1.0;
    c = 0.0;
    s = 0.0;
    // 40 terms take the series below double precision for angles up to pi.
    for (int n = 0; n < 40; ++n) {
        if (n % 2 == 0) {
            c += (n % 4 == 0) ? term : -term;
        } else {
            s += (n % 4 == 1) ? term : -term;
        }
        term *= angle / static_cast<double>(n + 1);
    }
}

// A sine by rotating a unit phasor; renormalised now and then so rounding cannot drift its level.
class Oscillator {
public:
    void start(double frequencyHz, double sampleRate) noexcept {
        cosSin(2.0 * pi * frequencyHz / sampleRate, stepCos, stepSin);
        re = 1.0;
        im = 0.0;
        count = 0;
    }

    double next() noexcept {
        const double out = im;
        const double nextRe = re * stepCos - im * stepSin;
        im = re * stepSin + im * stepCos;
        re = nextRe;
        // Often enough to keep the level exact to double precision over minutes.
        if (++count == 256) {
            count = 0;
            const double scale = 1.0 / std::sqrt(re * re + im * im);
            re *= scale;
            im *= scale;
        }
        return out;
    }

private:
    double re = 1.0, im = 0.0, stepCos = 1.0, stepSin = 0.0;
    int count = 0;
};

void whiteNoise(std::span<float> left, std::span<float> right) noexcept {
    Noise noiseLeft(0x9E3779B97F4A7C15ULL), noiseRight(0xD1B54A32D192ED03ULL);
    // -12 dBFS peak: loud enough to exercise the detector, far from clipping.
    constexpr double level = 0.25;
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(level * noiseLeft.next());
        right[i] = static_cast<float>(level * noiseRight.next());
    }
}

// Arpeggiated harmonic notes (a decaying string-like tone each) over three steady narrow tones
// that stand out of the spectrum the way room or instrument-body resonances do.
void music(double sampleRate, std::span<float> left, std::span<float> right) noexcept {
    constexpr std::array<double, 8> noteHz = {110.0, 164.81, 220.0, 261.63, 329.63, 220.0, 196.0, 146.83};
    constexpr double noteSeconds = 0.375;
    constexpr int harmonics = 10;
    constexpr std::array<double, 3> resonanceLeftHz = {1250.0, 2960.0, 4700.0};
    constexpr std::array<double, 3> resonanceRightHz = {1250.0, 3100.0, 4700.0};
    constexpr double resonanceLevel = 0.08;
    constexpr double noteLevel = 0.2;
    // A noise floor keeps the spectral envelope defined between the partials.
    constexpr double floorLevel = 0.01;

    std::array<Oscillator, harmonics> partials;
    std::array<double, harmonics> partialLevel{};
    std::array<Oscillator, 3> resonanceLeft, resonanceRight;
    for (std::size_t r = 0; r < resonanceLeft.size(); ++r) {
        resonanceLeft[r].start(resonanceLeftHz[r], sampleRate);
        resonanceRight[r].start(resonanceRightHz[r], sampleRate);
    }
    Noise floorLeft(0x243F6A8885A308D3ULL), floorRight(0x13198A2E03707344ULL);

    const auto noteLength = static_cast<std::size_t>(noteSeconds * sampleRate);
    const auto attackLength = static_cast<std::size_t>(0.01 * sampleRate);
    // About -35 dB over a note: each one still rings when the next begins.
    const double decay = 1.0 - 4.0 / (noteSeconds * sampleRate);
    double envelope = 0.0;
    std::size_t note = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const std::size_t inNote = i % noteLength;
        if (inNote == 0) {
            const double f0 = noteHz[note++ % noteHz.size()];
            for (int k = 0; k < harmonics; ++k) {
                const double f = f0 * (k + 1);
                partials[k].start(f, sampleRate);
                // Partials near the Nyquist frequency are left out rather than aliased.
                partialLevel[k] = f < 0.45 * sampleRate ? 1.0 / (k + 1) : 0.0;
            }
        }
        envelope = inNote < attackLength ? static_cast<double>(inNote) / attackLength : envelope * decay;
        double toneLeft = 0.0, toneRight = 0.0;
        for (int k = 0; k < harmonics; ++k) {
            const double p = partials[k].next() * partialLevel[k];
            toneLeft += p;
            // The right channel is a little darker, so the channels are not identical.
            toneRight += p * (1.0 - 0.05 * k);
        }
        double resLeft = 0.0, resRight = 0.0;
        for (std::size_t r = 0; r < resonanceLeft.size(); ++r) {
            resLeft += resonanceLeft[r].next();
            resRight += resonanceRight[r].next();
        }
        left[i] = static_cast<float>(noteLevel * envelope * toneLeft + resonanceLevel * resLeft +
                                     floorLevel * floorLeft.next());
        right[i] = static_cast<float>(noteLevel * envelope * toneRight + resonanceLevel * resRight +
                                      floorLevel * floorRight.next());
    }
}

} // namespace

bool generateSignal(SignalKind kind, double sampleRate, std::span<float> left, std::span<float> right) noexcept {
    if (left.size() != right.size() || !(sampleRate > 0.0)) return false;
    switch (kind) {
    case SignalKind::whiteNoise: whiteNoise(left, right); return true;
    case SignalKind::music: music(sampleRate, left, right); return true;
    }
    return false;
}

} // namespace tovin::parity
