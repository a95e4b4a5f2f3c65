#include "dsp/spectral/ResonanceAnalyzer.h"

#include "dsp/spectral/ZeroPhaseSmooth.h"
#include "tests/dsp/spectral/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The analysis written out step by step with the C library's functions, one channel after the
// other: what the fast version must stay close to.
struct Reference {
    std::size_t channels, bins, n;
    std::uint32_t passes;
    float x;
    std::vector<std::vector<float>> smoothedPrev, followerPrev, gain;

    Reference(std::size_t channelCount, std::size_t binCount, std::size_t windowLength, std::uint32_t overlap,
              double rate, std::uint32_t smoothingPasses)
        : channels(channelCount), bins(binCount), n(windowLength), passes(smoothingPasses) {
        const auto frames = static_cast<float>(overlap * rate / static_cast<double>(windowLength));
        x = static_cast<float>(std::pow(static_cast<double>(0.1f), 1.0 / (frames * 50.0 * 0.001)));
        smoothedPrev.assign(channels, std::vector<float>(bins, 0.0f));
        followerPrev.assign(channels, std::vector<float>(bins, 0.0f));
        gain.assign(channels, std::vector<float>(bins, 1.0f));
    }

    static void smooth(std::vector<float>& y, const std::vector<SmoothingPair>& p) {
        float prev = 0.0f;
        for (std::size_t m = 0; m < y.size(); ++m) {
            prev = p[m].a * y[m] - p[m].b * prev;
            y[m] = prev;
        }
        for (std::size_t m = y.size() - 1; m-- > 0;) y[m] = p[m].a * y[m] - p[m].b * y[m + 1];
    }

    // Returns false where the analyzer must report an invalid value.
    bool frame(const std::vector<std::vector<Complex>>& spectra, const std::vector<std::vector<float>>& weights,
               const SpectralControls& ctl, const test::TableSet& t) {
        std::vector<std::vector<float>> smoothed(channels, std::vector<float>(bins));
        for (std::size_t c = 0; c < channels; ++c) {
            std::vector<float> m(bins);
            for (std::size_t k = 0; k < bins; ++k) m[k] = std::hypot(spectra[c][k].real(), spectra[c][k].imag());
            for (std::uint32_t pass = 0; bins >= 2 && pass < passes; ++pass) {
                std::vector<float> a = m;
                for (std::size_t i = 0; i + 1 < bins; ++i) a[i] = (m[i] + m[i + 1]) * 0.5f;
                std::vector<float> b = a;
                for (std::size_t i = 1; i < bins; ++i) b[i] = (a[i - 1] + a[i]) * 0.5f;
                m = b;
            }
            float peak = 0.0f;
            for (const float v : m) peak = std::max(peak, v);
            const float floor = peak * std::exp((30.0f * ctl.floorPosition - 90.0f) * 0.115129255f);
            for (float& v : m) v = std::max(v, floor);
            for (std::size_t k = 0; k < bins; ++k) smoothed[c][k] = std::fma(1.0f - x, m[k], x * smoothedPrev[c][k]);
        }
        std::vector<std::vector<float>> linked = smoothed;
        if (channels == 2) {
            const float w = ctl.stereoLink * ctl.stereoLink;
            for (std::size_t k = 0; k < bins; ++k) {
                const float mean = (smoothed[0][k] + smoothed[1][k]) * 0.5f;
                for (std::size_t c = 0; c < 2; ++c) linked[c][k] = std::fma(w, mean, (1.0f - w) * smoothed[c][k]);
            }
        }
        const bool logMode = ctl.detectionMode == 0;
        std::vector<std::vector<float>> follower(channels), gains(channels);
        for (std::size_t c = 0; c < channels; ++c) {
            const float s = (1.0f / static_cast<float>(n)) * ctl.detectorLevel * ctl.detectorTrim;
            std::vector<float> work(bins);
            for (std::size_t k = 0; k < bins; ++k) {
                work[k] = linked[c][k] * s;
                if (logMode) work[k] = std::log(1.0f + work[k]);
            }
            std::vector<float> env = work;
            smooth(env, t.envelopeSmoothing);
            if (logMode) smooth(env, t.envelopeSmoothing);
            for (std::size_t k = 0; k < bins; ++k) work[k] -= env[k];
            smooth(work, t.detailSmoothing);
            follower[c] = followerPrev[c];
            for (std::size_t k = 0; k < bins; ++k) {
                float v = std::max(work[k], 0.0f);
                if (!logMode) v = std::pow(v, t.binExponent[k]);
                const float d = v - followerPrev[c][k];
                follower[c][k] = std::fma(std::max(d, 0.0f), t.attack[k], follower[c][k]);
                follower[c][k] = std::fma(std::min(d, 0.0f), t.release[k], follower[c][k]);
                const float w = follower[c][k];
                if (!(w >= 0.0f && std::isfinite(w))) return false;
                const float weight = weights[c][k];
                work[k] = logMode ? std::log(1.0f + (std::exp(w * t.binExponent[k]) - 1.0f) * weight * t.binWeight[k])
                                  : w * weight * t.binWeight[k];
            }
            smooth(work, t.detailSmoothing);
            smooth(work, t.detailSmoothing);
            const float q = ctl.depth[c] * (logMode ? -0.7f : -0.5f);
            for (std::size_t k = 0; k < bins; ++k) {
                float g = logMode ? std::exp(work[k] * q) : std::pow(work[k] + 1.0f, q);
                if (!(ctl.gainExponent == 1.0f)) g = std::pow(g, ctl.gainExponent);
                if (!(g >= 0.0f && std::isfinite(g))) return false;
                work[k] = g;
            }
            gains[c] = work;
        }
        for (std::size_t c = 0; c < channels; ++c) {
            smoothedPrev[c] = smoothed[c];
            followerPrev[c] = follower[c];
            gain[c] = gains[c];
        }
        return true;
    }
};

// Spectra of a noise floor with a few strong peaks that wander from frame to frame.
std::vector<std::vector<Complex>> peakySpectra(std::size_t channels, std::size_t bins, std::mt19937& rng) {
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::uniform_int_distribution<std::size_t> where(1, bins - 2);
    std::vector<std::vector<Complex>> s(channels, std::vector<Complex>(bins));
    for (auto& ch : s) {
        for (auto& v : ch) v = {dist(rng), dist(rng)};
        for (int p = 0; p < 6; ++p) ch[where(rng)] *= 40.0f;
        ch[0] = {ch[0].real(), 0.0f};
    }
    return s;
}

struct AnalyzerRig {
    SpectralConfig config;
    test::TableSet tables;
    std::vector<std::vector<float>> weights;
    ResonanceAnalyzer analyzer;

    explicit AnalyzerRig(std::uint64_t channels) : config(test::configFor(48000.0, channels)), tables(config) {
        const std::size_t bins = tables.attack.size();
        // Tables that vary across bins, so a mix-up between bins or tables shows.
        for (std::size_t k = 0; k < bins; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(bins);
            tables.detailSmoothing[k] = {1.0f - (0.3f + 0.4f * f), -(0.3f + 0.4f * f)};
            tables.envelopeSmoothing[k] = {1.0f - (0.95f - 0.1f * f), -(0.95f - 0.1f * f)};
            tables.attack[k] = 0.2f + 0.6f * f;
            tables.release[k] = 0.05f + 0.2f * f;
            tables.binExponent[k] = 0.5f + 0.3f * f;
            tables.binWeight[k] = 0.5f + f;
        }
        weights.assign(channels, std::vector<float>(bins));
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t k = 0; k < bins; ++k) weights[c][k] = 0.7f + 0.5f * static_cast<float>(c) + 0.3f * std::sin(0.01f * k);
        }
        analyzer.prepare(config.sampleRate, config.fftSize, config.windowLength, config.overlap, channels,
                         config.smoothingPasses);
    }

    ResonanceTables view() const {
        return {tables.detailSmoothing, tables.envelopeSmoothing, tables.attack,
                tables.release,         tables.binExponent,       tables.binWeight};
    }

    AnalyzerResult run(const std::vector<std::vector<Complex>>& spectra, const SpectralControls& controls,
                       AnalyzerKernels kernels = {&test::plainMagnitude, &test::plainMultiplyAdd, nullptr}) {
        std::vector<std::span<const Complex>> s;
        std::vector<std::span<const float>> w;
        for (std::size_t c = 0; c < spectra.size(); ++c) {
            s.emplace_back(spectra[c]);
            w.emplace_back(weights[c]);
        }
        return analyzer.process(s, w, controls, view(), kernels);
    }
};

TEST(ResonanceAnalyzer, StaysCloseToTheStepByStepDefinition) {
    const struct {
        const char* label;
        std::uint64_t channels;
        std::uint32_t mode;
        float gainExponent;
        float link;
        float level;
    } rows[] = {
        {"logStereo", 2, 0, 1.0f, 0.6f, 30000.0f},      {"logStereoCubed", 2, 0, 3.0f, 1.0f, 30000.0f},
        {"logMono", 1, 0, 1.0f, 0.0f, 5000.0f},         {"linearStereo", 2, 1, 1.0f, 0.3f, 3000.0f},
        {"linearMonoRoot", 1, 1, 0.5f, 0.0f, 30000.0f},   {"logUnlinked", 2, 0, 2.0f, 0.0f, 100000.0f},
    };
    for (const auto& row : rows) {
        AnalyzerRig rig(row.channels);
        const std::size_t bins = rig.tables.attack.size();
        Reference ref(row.channels, bins, 2048, 4, 48000.0, 2);
        SpectralControls ctl = test::resonanceControls();
        ctl.detectionMode = row.mode;
        ctl.gainExponent = row.gainExponent;
        ctl.stereoLink = row.link;
        ctl.detectorLevel = row.level;
        ctl.depth = {1.0f, 0.6f};
        ctl.floorPosition = 0.3f;
        std::mt19937 rng(99);
        double worst = 0.0;
        float lowest = 1.0f;
        for (int frame = 0; frame < 40; ++frame) {
            const auto spectra = peakySpectra(row.channels, bins, rng);
            ASSERT_EQ(rig.run(spectra, ctl), AnalyzerResult::ok) << row.label << " frame " << frame;
            ASSERT_TRUE(ref.frame(spectra, rig.weights, ctl, rig.tables));
            for (std::size_t c = 0; c < row.channels; ++c) {
                const auto gain = rig.analyzer.gainCurve(c);
                for (std::size_t k = 0; k < bins; ++k) {
                    worst = std::max(worst, std::fabs(static_cast<double>(gain[k]) - ref.gain[c][k]) /
                                                std::max(1e-3, static_cast<double>(ref.gain[c][k])));
                    lowest = std::min(lowest, ref.gain[c][k]);
                }
            }
        }
        EXPECT_LT(worst, 1e-4) << row.label;
        EXPECT_LT(lowest, 0.8f) << row.label << ": the scenario should reduce something";
    }
}

TEST(ResonanceAnalyzer, PrepareRejectsBadGeometryWithItsText) {
    const struct {
        double rate;
        std::uint64_t fft, n;
        std::uint32_t overlap;
        std::uint64_t channels;
        std::uint32_t passes;
    } rows[] = {
        {0.0, 4096, 2048, 4, 2, 2},     {std::nan(""), 4096, 2048, 4, 2, 2}, {48000.0, 4096, 0, 4, 2, 2},
        {48000.0, 4096, 4097, 4, 2, 2}, {48000.0, 4095, 2048, 4, 2, 2},      {48000.0, 262144, 2048, 4, 2, 2},
        {48000.0, 4096, 2048, 0, 2, 2}, {48000.0, 4096, 2048, 65, 2, 2},     {48000.0, 4096, 2048, 4, 3, 2},
        {48000.0, 4096, 2048, 4, 0, 2}, {48000.0, 4096, 2048, 4, 2, 65},     {1e-300, 4096, 2048, 4, 2, 2},
    };
    for (const auto& row : rows) {
        ResonanceAnalyzer analyzer;
        try {
            analyzer.prepare(row.rate, row.fft, row.n, row.overlap, row.channels, row.passes);
            ADD_FAILURE() << "accepted fft " << row.fft << " n " << row.n;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "invalid spectral frame geometry");
        }
        EXPECT_FALSE(analyzer.ready());
    }
    // n may reach N here (the engine asks for N/2 itself).
    ResonanceAnalyzer full;
    EXPECT_NO_THROW(full.prepare(48000.0, 4096, 4096, 4, 1, 0));
}

TEST(ResonanceAnalyzer, TimeCoefficientAtTheSystemsRates) {
    const struct {
        double rate;
        std::uint64_t n;
        float expected;
    } rows[] = {{44100.0, 2048, 0.5858689f}, {48000.0, 2048, 0.6118806f}, {88200.0, 4096, 0.5858689f},
                {96000.0, 4096, 0.6118806f}};
    for (const auto& row : rows) {
        ResonanceAnalyzer analyzer;
        analyzer.prepare(row.rate, 2 * row.n, row.n, 4, 2, 2);
        EXPECT_NEAR(analyzer.timeCoefficient(), row.expected, 1e-6f) << row.rate;
    }
}

bool failingMagnitude(std::span<const Complex>, std::span<float>, void*) noexcept { return false; }
bool negativeMagnitude(std::span<const Complex> in, std::span<float> out, void*) noexcept {
    test::plainMagnitude(in, out, nullptr);
    out[3] = -1.0f;
    return true;
}
bool failingMultiplyAdd(std::span<const float>, std::span<const float>, std::span<float>, void*) noexcept {
    return false;
}

// Every refusal code, and that a refused frame leaves the state of the last good frame.
TEST(ResonanceAnalyzer, ResultCodesKeepThePreviousState) {
    AnalyzerRig rig(2);
    const std::size_t bins = rig.tables.attack.size();
    std::mt19937 rng(1);
    const auto good = peakySpectra(2, bins, rng);
    const SpectralControls ctl = test::resonanceControls();
    ASSERT_EQ(rig.run(good, ctl), AnalyzerResult::ok);
    const std::vector<float> before(rig.analyzer.gainCurve(1).begin(), rig.analyzer.gainCurve(1).end());
    const std::vector<float> followerBefore(rig.analyzer.follower(0).begin(), rig.analyzer.follower(0).end());
    const AnalyzerKernels plain{&test::plainMagnitude, &test::plainMultiplyAdd, nullptr};

    const struct {
        const char* label;
        std::function<AnalyzerResult(AnalyzerRig&)> call;
        AnalyzerResult expected;
    } rows[] = {
        {"noMagnitudeKernel", [&](AnalyzerRig& r) { return r.run(good, ctl, {nullptr, &test::plainMultiplyAdd, nullptr}); },
         AnalyzerResult::missingKernel},
        {"detectorNaN", [&](AnalyzerRig& r) { auto s = good; s[1][9] = {nan, 0.0f}; return r.run(s, ctl); },
         AnalyzerResult::invalidInput},
        {"detectorInfinite", [&](AnalyzerRig& r) { auto s = good; s[0][9] = {0.0f, infinity}; return r.run(s, ctl); },
         AnalyzerResult::invalidInput},
        {"detectorShort", [&](AnalyzerRig& r) { auto s = good; s[1].pop_back(); return r.run(s, ctl); },
         AnalyzerResult::invalidInput},
        {"oneChannelOfTwo", [&](AnalyzerRig& r) { auto s = good; s.pop_back(); return r.run(s, ctl); },
         AnalyzerResult::invalidInput},
        {"depthNegative", [&](AnalyzerRig& r) { auto c = ctl; c.depth[1] = -0.5f; return r.run(good, c); },
         AnalyzerResult::invalidInput},
        {"modeTwo", [&](AnalyzerRig& r) { auto c = ctl; c.detectionMode = 2; return r.run(good, c); },
         AnalyzerResult::invalidInput},
        {"weightNegative", [&](AnalyzerRig& r) { r.weights[1][4] = -1.0f; auto res = r.run(good, ctl); r.weights[1][4] = 1.0f; return res; },
         AnalyzerResult::invalidInput},
        {"attackAboveOne", [&](AnalyzerRig& r) { r.tables.attack[4] = 1.5f; auto res = r.run(good, ctl); r.tables.attack[4] = 0.5f; return res; },
         AnalyzerResult::invalidInput},
        {"magnitudeKernelFails", [&](AnalyzerRig& r) { return r.run(good, ctl, {&failingMagnitude, &test::plainMultiplyAdd, nullptr}); },
         AnalyzerResult::kernelFailed},
        {"multiplyAddFails", [&](AnalyzerRig& r) { return r.run(good, ctl, {&test::plainMagnitude, &failingMultiplyAdd, nullptr}); },
         AnalyzerResult::kernelFailed},
        {"negativeMagnitude", [&](AnalyzerRig& r) { return r.run(good, ctl, {&negativeMagnitude, &test::plainMultiplyAdd, nullptr}); },
         AnalyzerResult::invalidValue},
        // An overflowing detector scale turns the excess into inf - inf.
        {"overflowingLevel", [&](AnalyzerRig& r) { auto c = ctl; c.detectorLevel = 3e38f; c.detectorTrim = 3e38f; return r.run(good, c); },
         AnalyzerResult::invalidValue},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.call(rig), row.expected) << row.label;
        const auto gain = rig.analyzer.gainCurve(1);
        ASSERT_TRUE(std::equal(gain.begin(), gain.end(), before.begin())) << row.label;
        const auto follower = rig.analyzer.follower(0);
        ASSERT_TRUE(std::equal(follower.begin(), follower.end(), followerBefore.begin())) << row.label;
    }
    (void)plain;

    ResonanceAnalyzer unprepared;
    EXPECT_EQ(unprepared.process({}, {}, ctl, rig.view(), plain), AnalyzerResult::notPrepared);
}

// Controls whose effect is fixed: depth 0 and a silent detector give unit gains, the extra power
// is applied only when the exponent is not 1, and the link does nothing in mono.
TEST(ResonanceAnalyzer, ControlsWithAFixedEffect) {
    std::mt19937 rng(4);
    AnalyzerRig base(2);
    const std::size_t bins = base.tables.attack.size();
    std::vector<std::vector<std::vector<Complex>>> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(peakySpectra(2, bins, rng));
    const auto gainsAfter = [&](std::uint64_t channels, const SpectralControls& ctl, bool silent) {
        AnalyzerRig rig(channels);
        for (auto f : frames) {
            f.resize(channels);
            if (silent) {
                for (auto& ch : f) std::fill(ch.begin(), ch.end(), Complex{});
            }
            EXPECT_EQ(rig.run(f, ctl), AnalyzerResult::ok);
        }
        return std::vector<float>(rig.analyzer.gainCurve(0).begin(), rig.analyzer.gainCurve(0).end());
    };
    for (const std::uint32_t mode : {0u, 1u}) {
        SpectralControls ctl = test::resonanceControls();
        ctl.detectionMode = mode;
        ctl.detectorLevel = mode == 0 ? 30000.0f : 200.0f;
        const auto reduced = gainsAfter(2, ctl, false);
        EXPECT_LT(*std::min_element(reduced.begin(), reduced.end()), 0.9f) << mode;
        for (const float g : gainsAfter(2, ctl, true)) ASSERT_EQ(g, 1.0f) << "silent, mode " << mode;

        SpectralControls flat = ctl;
        flat.depth = {0.0f, 0.0f};
        for (const float g : gainsAfter(2, flat, false)) ASSERT_EQ(g, 1.0f) << "depth 0, mode " << mode;

        SpectralControls squared = ctl;
        squared.gainExponent = 2.0f;
        const auto sq = gainsAfter(2, squared, false);
        for (std::size_t k = 0; k < bins; ++k) ASSERT_NEAR(sq[k], reduced[k] * reduced[k], 2e-6f) << k;

        SpectralControls mono = ctl;
        mono.stereoLink = 0.0f;
        const auto unlinked = gainsAfter(1, mono, false);
        mono.stereoLink = 1.0f;
        EXPECT_EQ(gainsAfter(1, mono, false), unlinked) << mode;
    }
}

TEST(ResonanceAnalyzer, ResetReturnsToZeroStateAndUnitGains) {
    AnalyzerRig rig(2);
    const std::size_t bins = rig.tables.attack.size();
    std::mt19937 rng(8);
    const SpectralControls ctl = test::resonanceControls();
    const auto first = peakySpectra(2, bins, rng);
    ASSERT_EQ(rig.run(first, ctl), AnalyzerResult::ok);
    const std::vector<float> fresh(rig.analyzer.gainCurve(0).begin(), rig.analyzer.gainCurve(0).end());
    ASSERT_EQ(rig.run(peakySpectra(2, bins, rng), ctl), AnalyzerResult::ok);

    rig.analyzer.reset();
    for (std::size_t c = 0; c < 2; ++c) {
        for (const float g : rig.analyzer.gainCurve(c)) ASSERT_EQ(g, 1.0f);
        for (const float v : rig.analyzer.follower(c)) ASSERT_EQ(v, 0.0f);
        for (const float v : rig.analyzer.smoothedMagnitude(c)) ASSERT_EQ(v, 0.0f);
    }
    ASSERT_EQ(rig.run(first, ctl), AnalyzerResult::ok);
    const auto again = rig.analyzer.gainCurve(0);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), fresh.begin()));
}

TEST(ZeroPhaseSmooth, RunsForwardsThenBackwards) {
    // Hand-worked: pairs (0.5, -0.5) on an impulse at bin 1 of four.
    std::vector<float> y{0.0f, 1.0f, 0.0f, 0.0f};
    const std::vector<SmoothingPair> pairs(4, {0.5f, -0.5f});
    zeroPhaseSmooth(y, pairs);
    // forward: 0, 0.5, 0.25, 0.125; backward from the last: 0.125, 0.1875, 0.34375, 0.171875
    const std::vector<float> expected{0.171875f, 0.34375f, 0.1875f, 0.125f};
    EXPECT_EQ(y, expected);

    // A length mismatch leaves the values alone; the two-span form matches two single calls.
    std::vector<float> z{1.0f, 2.0f, 3.0f};
    zeroPhaseSmooth(z, pairs);
    EXPECT_EQ(z, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<SmoothingPair> varied(300);
    std::vector<float> a(300), b(300);
    for (std::size_t i = 0; i < 300; ++i) {
        const float d = u(rng);
        varied[i] = {1.0f - d, -d};
        a[i] = u(rng);
        b[i] = u(rng);
    }
    std::vector<float> a1 = a, b1 = b;
    zeroPhaseSmooth(a1, varied);
    zeroPhaseSmooth(b1, varied);
    zeroPhaseSmooth2(a, b, varied);
    EXPECT_EQ(a, a1);
    EXPECT_EQ(b, b1);
}

} // namespace
} // namespace tovin
