// The whole signal path at every supported rate: it prepares, reports one frame plus the look-ahead
// as its latency, lowers a narrow resonance on noise by what it does at 48 kHz (Auto and +100), and
// passes silence, plain noise, the fully dry knob and the bypass as it does at 48 kHz.

#include "engine/AudioEngine.h"
#include "stage/StageLimits.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/PeakingFilter.h"
#include "tests/support/SeededNoise.h"
#include "tests/support/TestFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace tovin {
namespace {

using test::StereoSignal;

constexpr int hostBlock = 512;
constexpr double seconds = 3.0;
constexpr double settleSeconds = 1.0; // the automatic amount has settled by then
constexpr double resonanceHz = 4000.0;

struct RateCase {
    double rate;
    std::int64_t latency; // at blocks of 512: one frame plus the look-ahead of two frames
};

constexpr RateCase rateCases[] = {
    {48000.0, 6144}, // first: the reference the others are held to
    {22050.0, 3072},   {32000.0, 3072},   {44100.0, 6144},   {88200.0, 12288},  {96000.0, 12288},
    {176400.0, 24576}, {192000.0, 24576}, {352800.0, 49152}, {384000.0, 49152},
};
static_assert(std::size(rateCases) == supportedSampleRates.size(), "a row for every supported rate");

std::size_t lengthAt(double rate) { return static_cast<std::size_t>(rate * seconds); }

StereoSignal whiteNoise(double rate, unsigned seed) {
    auto normal = test::SeededNoise<float>::normal(seed, 0.1f); // -20 dBFS RMS
    StereoSignal s(lengthAt(rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s.left[i] = normal();
        s.right[i] = normal();
    }
    return s;
}

// The same resonant noise at every rate: one seeded 48 kHz noise with the resonance put on at 48 kHz,
// band-limited to 45 % of the lowest supported rate (9.9 kHz) and interpolated onto the rate's grid
// by a Kaiser-windowed sinc, so every rate sees the very same signal. Noise drawn afresh per rate
// would differ from 48 kHz's by more than the tolerance (the automatic amount follows the noise's
// own fluctuations and +100 magnifies them: seeds alone move the +100 figure by 4 dB), and a
// resonance designed at each rate would warp differently near the low rates' Nyquist frequency.
StereoSignal sameResonantNoiseAt(double rate, unsigned seed) {
    constexpr double baseRate = 48000.0;
    const double ratio = supportedSampleRates.front() / baseRate; // cut-off share of the base band
    const int half = static_cast<int>(std::ceil(32.0 / ratio));   // kernel half-width in base samples
    const auto outputs = lengthAt(rate);
    const auto inputs = static_cast<std::size_t>(static_cast<double>(outputs) * baseRate / rate) + 2 * half + 2;
    auto normal = test::SeededNoise<float>::normal(seed, 0.1f);
    std::vector<float> left(inputs), right(inputs);
    for (std::size_t i = 0; i < inputs; ++i) {
        left[i] = normal();
        right[i] = normal();
    }
    left = test::peakingFilter(left, baseRate, resonanceHz, 18.0, 16.0);
    right = test::peakingFilter(right, baseRate, resonanceHz, 18.0, 16.0);
    // Output i sits at base position i * 48000 / rate: the fraction repeats with period rate / g.
    const auto rateHz = static_cast<std::int64_t>(rate);
    const std::int64_t g = std::gcd(rateHz, std::int64_t{48000});
    const std::int64_t phases = rateHz / g;
    const double cutoff = 0.9 * ratio; // of the base Nyquist frequency
    auto i0 = [](double x) {
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 64 && term > 1e-18 * sum; ++k) {
            term *= (0.5 * x / k) * (0.5 * x / k);
            sum += term;
        }
        return sum;
    };
    const int taps = 2 * half + 1;
    std::vector<double> kernel(static_cast<std::size_t>(phases * taps));
    for (std::int64_t phase = 0; phase < phases; ++phase) {
        const double fraction = static_cast<double>(phase * g) / rate;
        for (int t = 0; t < taps; ++t) {
            const double x = static_cast<double>(t - half) - fraction;
            const double sinc =
                x == 0.0 ? 1.0 : std::sin(std::numbers::pi * cutoff * x) / (std::numbers::pi * cutoff * x);
            const double r = x / (half + 1);
            const double window = std::fabs(r) >= 1.0 ? 0.0 : i0(10.0 * std::sqrt(1.0 - r * r)) / i0(10.0);
            kernel[static_cast<std::size_t>(phase * taps + t)] = cutoff * sinc * window;
        }
    }
    StereoSignal s(outputs);
    for (std::size_t i = 0; i < outputs; ++i) {
        const std::int64_t position = static_cast<std::int64_t>(i) * 48000;
        const std::size_t base = static_cast<std::size_t>(position / rateHz) + static_cast<std::size_t>(half);
        const double* h = kernel.data() + (position % rateHz) / g * taps;
        double l = 0.0, r = 0.0;
        for (int t = 0; t < taps; ++t) {
            l += h[t] * left[base + static_cast<std::size_t>(t) - static_cast<std::size_t>(half)];
            r += h[t] * right[base + static_cast<std::size_t>(t) - static_cast<std::size_t>(half)];
        }
        s.left[i] = static_cast<float>(l);
        s.right[i] = static_cast<float>(r);
    }
    return s;
}

struct Rendered {
    StereoSignal out;
    std::int64_t latency = 0;
};

// Inline, as offline rendering runs, in host blocks of 512.
Rendered render(double rate, const StereoSignal& in, double amount, bool bypass) {
    AudioEngine engine;
    Rendered r;
    if (!engine.prepare(rate, hostBlock, 2)) {
        ADD_FAILURE() << "prepare at " << rate;
        return r;
    }
    r.latency = engine.totalLatency();
    r.out = StereoSignal(in.size());
    test::feed(engine, in, r.out, 0, test::uniformBlocks(in.size(), hostBlock, amount, bypass));
    return r;
}

// Level change of bands from the input to the latency-aligned output, after the settling time.
class BandChange {
public:
    BandChange(double rate, const std::vector<float>& in, const std::vector<float>& out, std::int64_t latency)
        : rate(rate), size(2 * spectralFrameFor(rate)) {
        const auto settle = static_cast<std::size_t>(rate * settleSeconds);
        const std::size_t count = in.size() - settle - static_cast<std::size_t>(latency);
        // Hann segments of about 85 ms, half overlapped.
        inPower = test::averagedPowerSpectrum(in.data() + settle, count, size);
        outPower = test::averagedPowerSpectrum(out.data() + settle + static_cast<std::size_t>(latency), count, size);
    }

    double db(double lowHz, double highHz) const {
        return level(outPower, lowHz, highHz) - level(inPower, lowHz, highHz);
    }

private:
    double level(const std::vector<double>& power, double lowHz, double highHz) const {
        const double binHz = rate / static_cast<double>(size);
        double sum = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double f = static_cast<double>(k) * binHz;
            if (f >= lowHz && f <= highHz) sum += power[k];
        }
        return 10.0 * std::log10(sum);
    }

    double rate;
    std::size_t size;
    std::vector<double> inPower, outPower;
};

double resonanceChangeDb(double rate, const StereoSignal& in, const Rendered& r) {
    // The peak's own band: +-1.5 % around it, well inside its -3 dB width at Q 16.
    const double low = resonanceHz * 0.985, high = resonanceHz * 1.015;
    return 0.5 * (BandChange(rate, in.left, r.out.left, r.latency).db(low, high) +
                  BandChange(rate, in.right, r.out.right, r.latency).db(low, high));
}

// The output is the input delayed by the latency, sample for sample, and silent before it.
void expectExactDelay(const StereoSignal& in, const Rendered& r, const char* what) {
    const auto latency = static_cast<std::size_t>(r.latency);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float left = i < latency ? 0.0f : in.left[i - latency];
        const float right = i < latency ? 0.0f : in.right[i - latency];
        ASSERT_EQ(r.out.left[i], left) << what << " sample " << i;
        ASSERT_EQ(r.out.right[i], right) << what << " sample " << i;
    }
}

TEST(AudioEngineRates, EveryRateBehavesAsAt48kHz) {
    double autoAt48 = 0.0, fullAt48 = 0.0;
    for (const RateCase& c : rateCases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz");
        const StereoSignal noise = whiteNoise(c.rate, 7);
        const StereoSignal resonant = sameResonantNoiseAt(c.rate, 7);

        // Auto (the knob's centre) and +100 lower the resonance by what they do at 48 kHz.
        const Rendered atAuto = render(c.rate, resonant, 0.5, false);
        ASSERT_EQ(atAuto.latency, c.latency);
        const Rendered atFull = render(c.rate, resonant, 1.0, false);
        const double autoDb = resonanceChangeDb(c.rate, resonant, atAuto);
        const double fullDb = resonanceChangeDb(c.rate, resonant, atFull);
        std::printf("%6.0f Hz: latency %lld, resonance %+.2f dB at Auto, %+.2f dB at +100\n", c.rate,
                    static_cast<long long>(c.latency), autoDb, fullDb);
        RecordProperty("resonanceDbAtAuto" + std::to_string(static_cast<int>(c.rate)), std::to_string(autoDb));
        RecordProperty("resonanceDbAtFull" + std::to_string(static_cast<int>(c.rate)), std::to_string(fullDb));
        if (c.rate == 48000.0) {
            autoAt48 = autoDb;
            fullAt48 = fullDb;
            EXPECT_LT(autoDb, -1.0) << "the reference itself must reduce";
            EXPECT_LT(fullDb, autoDb - 5.0) << "and +100 clearly more";
        } else {
            EXPECT_NEAR(autoDb, autoAt48, 1.0);
            EXPECT_NEAR(fullDb, fullAt48, 1.0);
        }

        // Plain noise keeps its spectrum: every octave band from 63 Hz up to the highest that
        // fits below 90 % of Nyquist (at most the one at 16 kHz).
        const Rendered noiseOut = render(c.rate, noise, 0.5, false);
        const BandChange left(c.rate, noise.left, noiseOut.out.left, noiseOut.latency);
        const BandChange right(c.rate, noise.right, noiseOut.out.right, noiseOut.latency);
        for (double centre = 62.5; centre <= 16000.0 && centre * std::numbers::sqrt2 < 0.45 * c.rate; centre *= 2.0) {
            const double low = centre / std::numbers::sqrt2, high = centre * std::numbers::sqrt2;
            EXPECT_LT(std::fabs(left.db(low, high)), 0.2) << "left octave at " << centre;
            EXPECT_LT(std::fabs(right.db(low, high)), 0.2) << "right octave at " << centre;
        }

        // Fully dry and bypassed from the start: the input, delayed. Silence stays silence.
        expectExactDelay(resonant, render(c.rate, resonant, 0.0, false), "-100");
        expectExactDelay(resonant, render(c.rate, resonant, 1.0, true), "bypass");
        const StereoSignal silence(lengthAt(c.rate));
        expectExactDelay(silence, render(c.rate, silence, 0.5, false), "silence");
    }
}

} // namespace
} // namespace tovin
