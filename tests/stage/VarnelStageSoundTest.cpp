// What the stage does to sound: a strong narrow resonance on white noise is lowered while its
// surroundings stay, and plain white noise passes with its spectrum intact.

#include "stage/VarnelStage.h"

#include "tests/support/PeakingFilter.h"
#include "tests/support/SeededNoise.h"
#include "tests/support/TestFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace tovin {
namespace {

constexpr double rate = 48000.0;
constexpr std::size_t seconds = 5;
constexpr std::size_t total = static_cast<std::size_t>(rate) * seconds;
constexpr std::size_t settle = static_cast<std::size_t>(rate); // the first second is left out
constexpr int chunk = 2048;                                    // what the processing core passes

std::vector<float> whiteNoise(unsigned seed) {
    return test::SeededNoise<double>::normal(seed, 0.1).samples(total); // -20 dBFS RMS
}

std::vector<float> peak(const std::vector<float>& x, double frequency, double gainDb, double q) {
    return test::peakingFilter(x, rate, frequency, gainDb, q);
}

// Averaged power spectrum (Hann segments of 4096, half overlapped) of x[begin, end).
std::vector<double> powerSpectrum(const float* x, std::size_t count) {
    // The segment length has to match the 4096 in bandDb, which turns bin numbers into Hz.
    return test::averagedPowerSpectrum(x, count, 4096);
}

// Adds the power of the bins inside the band, edges included, which lie 11.71875 Hz apart. From
// 2955 to 3045 Hz that is bins 253 to 259, seven in all. The scale of the spectrum does not
// matter, because changeDb subtracts two results.
double bandDb(const std::vector<double>& power, double lowHz, double highHz) {
    const double binHz = rate / 4096.0;
    double sum = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f >= lowHz && f <= highHz) sum += power[k];
    }
    return 10.0 * std::log10(sum);
}

struct Rendered {
    std::vector<float> left, right;
};

// Each call prepares a new stage, so no state passes from one run to the next. The automatic
// amount is fixed at 1.0, which leaves intensity as the only control that varies.
Rendered render(const std::vector<float>& left, const std::vector<float>& right, double intensity) {
    VarnelStage::Holder stage = VarnelStage::createBlank();
    VarnelStage::prepareReplacing(stage, rate, chunk);
    Rendered out{std::vector<float>(total), std::vector<float>(total)};
    for (std::size_t at = 0; at < total; at += chunk) {
        // The total is not a multiple of the chunk, so the last block is shorter: 240000 - 117 *
        // 2048 = 384.
        const int n = static_cast<int>(std::min<std::size_t>(chunk, total - at));
        stage->process({left.data() + at, right.data() + at}, {out.left.data() + at, out.right.data() + at}, n, 1.0,
                       intensity);
    }
    return out;
}

// Level change of a band from input to the latency-aligned output, after the first second.
double changeDb(const std::vector<float>& in, const std::vector<float>& out, double lowHz, double highHz) {
    // At 48 kHz the output comes 2048 samples late, so reading it that much further on compares
    // the same stretch of sound. Taking the latency off count too keeps the output read in range:
    // 48000 + 2048 + 189952 = 240000.
    constexpr std::size_t latency = 2048;
    const std::size_t count = total - settle - latency;
    return bandDb(powerSpectrum(out.data() + settle + latency, count), lowHz, highHz) -
           bandDb(powerSpectrum(in.data() + settle, count), lowHz, highHz);
}

// The edges lie half an octave to either side: 1500 gives 1061 to 2121 Hz and 6000 gives 4243 to
// 8485 Hz, so both octaves leave out the resonance at 3000 Hz.
struct Octave {
    double centreHz;
    double low() const { return centreHz / std::numbers::sqrt2; }
    double high() const { return centreHz * std::numbers::sqrt2; }
};

TEST(VarnelStageSound, LowersANarrowResonanceAndLeavesItsSurroundings) {
    const std::vector<float> left = peak(whiteNoise(21), 3000.0, 18.0, 16.0);
    const std::vector<float> right = peak(whiteNoise(22), 3000.0, 18.0, 16.0);

    double resonanceDb[2] = {};
    for (int run = 0; run < 2; ++run) {
        const double intensity = run;
        const Rendered out = render(left, right, intensity);
        const double resonance =
            0.5 * (changeDb(left, out.left, 2955.0, 3045.0) + changeDb(right, out.right, 2955.0, 3045.0));
        resonanceDb[run] = resonance;
        std::printf("intensity %.0f: 2955-3045 Hz band %+.2f dB\n", intensity, resonance);
        RecordProperty(run == 0 ? "resonanceChangeDbIntensity0" : "resonanceChangeDbIntensity1",
                       std::to_string(resonance));
        // Fixed limits apply at intensity 0 only; the run at intensity 1 is judged against it
        // after the loop.
        if (run == 0) {
            EXPECT_LE(resonance, -5.0);
            for (const Octave octave : {Octave{1500.0}, Octave{6000.0}}) {
                const double below = changeDb(left, out.left, octave.low(), octave.high());
                std::printf("intensity 0: octave at %.0f Hz %+.2f dB\n", octave.centreHz, below);
                EXPECT_LT(std::fabs(below), 2.0) << "octave at " << octave.centreHz;
            }
        }
    }
    EXPECT_LT(resonanceDb[1], resonanceDb[0]);
}

TEST(VarnelStageSound, WhiteNoisePassesUnchangedAfterOneFrameOfSilence) {
    const std::vector<float> left = whiteNoise(31), right = whiteNoise(32);
    const Rendered out = render(left, right, 0.0);

    // Before the input arrives the output is silent: the frames that start early carry only the
    // transforms' rounding (around -190 dBFS), below what a 24-bit sample can hold.
    constexpr float belowTwentyFourBits = 0x1p-24f;
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_LT(std::fabs(out.left[i]), belowTwentyFourBits) << i;
        ASSERT_LT(std::fabs(out.right[i]), belowTwentyFourBits) << i;
    }
    // The silence has to end right at the latency, otherwise a stage that stayed silent would pass
    // the loop above. The seeds are fixed, so the same input is tested on each run.
    EXPECT_GT(std::fabs(out.left[2048]), 1e-4f);
    EXPECT_GT(std::fabs(out.right[2048]), 1e-4f);

    // Nine octaves from 62.5 to 16000 Hz. Doubling is exact in binary floating point, so the last
    // centre is reached; its upper edge, about 22627 Hz, is still below 24000 Hz.
    for (double centre = 62.5; centre <= 16000.0; centre *= 2.0) {
        const Octave octave{centre};
        const double l = changeDb(left, out.left, octave.low(), octave.high());
        const double r = changeDb(right, out.right, octave.low(), octave.high());
        std::printf("white noise: octave at %.0f Hz %+.2f / %+.2f dB\n", centre, l, r);
        EXPECT_LT(std::fabs(l), 1.0) << "left octave at " << centre;
        EXPECT_LT(std::fabs(r), 1.0) << "right octave at " << centre;
    }
}

} // namespace
} // namespace tovin
