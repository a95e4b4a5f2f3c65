/*
 * Tests an analyzer that turns frames of spectra into a gain curve per channel while carrying
 * state from frame to frame. AnalyzerRig holds the configuration, tables, weights and analyzer,
 * and its run method wraps them into one process call. Several tests send the same spectra down
 * two routes and compare the gains: analyzer against Reference, eight lanes against four, tables
 * handed over once against tables passed per call. Because state carries on, both routes have to
 * see the same frames in the same order. Other tests pin the refusals, which must leave that state
 * alone, and the return to the starting state on reset.
 */
#include "dsp/spectral/ResonanceAnalyzer.h"

#include "tests/dsp/spectral/EngineFixture.h"
#include "tests/dsp/spectral/ReferenceAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovin {
namespace {

using Complex = std::complex<float>;
using test::Reference;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Spectra of a noise floor with a few strong peaks that wander from frame to frame.
std::vector<std::vector<Complex>> peakySpectra(std::size_t channels, std::size_t bins, std::mt19937& rng) {
    std::normal_distribution<float> dist(0.0f, 1.0f);
    // Bin 0 and the last bin are left out, so there must be at least three bins.
    std::uniform_int_distribution<std::size_t> where(1, bins - 2);
    std::vector<std::vector<Complex>> s(channels, std::vector<Complex>(bins));
    for (auto& ch : s) {
        for (auto& v : ch) v = {dist(rng), dist(rng)};
        // Two draws may land on the same bin, and the factor then applies twice: 40 * 40 = 1600. A
        // channel can thus have fewer than six peaks.
        for (int p = 0; p < 6; ++p) ch[where(rng)] *= 40.0f;
        // Bin 0 of a real signal's spectrum has no imaginary part.
        ch[0] = {ch[0].real(), 0.0f};
    }
    return s;
}

// Bundles one analyzer with the inputs its process call needs. The configuration is declared ahead
// of the tables because they are built from it, and members are initialized in declaration order.
// A test may change tables or weights between runs, since run reads them anew on each call.
struct AnalyzerRig {
    SpectralConfig config;
    test::TableSet tables;
    std::vector<std::vector<float>> weights;
    ResonanceAnalyzer analyzer;

    explicit AnalyzerRig(std::uint64_t channels, std::uint32_t passes = 2)
        : config(test::configFor(48000.0, channels)), tables(config) {
        // The pass count is stored after the tables are made, but it has to be in place before the
        // prepare call below reads it.
        config.smoothingPasses = passes;
        const std::size_t bins = tables.attack.size();
        // Tables that vary across bins, so a mix-up between bins or tables shows.
        for (std::size_t k = 0; k < bins; ++k) {
            // This fraction runs from 0 to just under 1, which keeps the values below within what
            // the analyzer accepts: attack goes from 0.2 to under 0.8, for instance, and one above
            // 1 is refused.
            const float f = static_cast<float>(k) / static_cast<float>(bins);
            // A pair has the form {1 - p, -p}, so its first number minus its second is 1, and the
            // second is not positive, which setTables insists on. Here p rises from 0.3 towards
            // 0.7, giving {0.7, -0.3} at bin 0. In the envelope table p falls from 0.95 towards
            // 0.85, so the two tables differ at every bin.
            tables.detailSmoothing[k] = {1.0f - (0.3f + 0.4f * f), -(0.3f + 0.4f * f)};
            tables.envelopeSmoothing[k] = {1.0f - (0.95f - 0.1f * f), -(0.95f - 0.1f * f)};
            tables.attack[k] = 0.2f + 0.6f * f;
            tables.release[k] = 0.05f + 0.2f * f;
            tables.binExponent[k] = 0.5f + 0.3f * f;
            tables.binWeight[k] = 0.5f + f;
        }
        // Channel 0 gets weights around 0.7 and channel 1 around 1.2, with a ripple of 0.3 either
        // way. The lowest is about 0.4, clear of the negative values the analyzer refuses.
        weights.assign(channels, std::vector<float>(bins));
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t k = 0; k < bins; ++k)
                weights[c][k] = 0.7f + 0.5f * static_cast<float>(c) + 0.3f * std::sin(0.01f * k);
        }
        analyzer.prepare(config.sampleRate, config.fftSize, config.windowLength, config.overlap, channels,
                         config.smoothingPasses);
    }

    // The tables are matched by position, so swapping two of the same type would still compile and
    // only show as wrong gains.
    ResonanceTables view() const {
        return {tables.detailSmoothing, tables.envelopeSmoothing, tables.attack,
                tables.release,         tables.binExponent,       tables.binWeight};
    }

    // Sends one frame through the analyzer and returns its status. The weight list gets as many
    // entries as there are spectra, not as many as the rig has channels, so passing one spectrum
    // to a two-channel rig makes both lists short. There must not be more spectra than weight
    // curves.
    AnalyzerStatus run(const std::vector<std::vector<Complex>>& spectra, const SpectralControls& controls,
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

TEST(ResonanceAnalyzer, StaysCloseToTheStepByStepVersion) {
    // The rows mix both detection modes with one and two channels, gain exponents below, at and
    // above 1, links from 0 to 1, and 0, 2 or 9 smoothing passes. The detector level varies with
    // them and has to be high enough for a clear reduction, which the last check in the loop
    // demands.
    const struct {
        const char* label;
        std::uint64_t channels;
        std::uint32_t mode;
        float gainExponent;
        float link;
        float level;
        std::uint32_t passes;
    } rows[] = {
        {"logStereo", 2, 0, 1.0f, 0.6f, 30000.0f, 2},      {"logStereoCubed", 2, 0, 3.0f, 1.0f, 30000.0f, 2},
        {"logMono", 1, 0, 1.0f, 0.0f, 5000.0f, 2},         {"linearStereo", 2, 1, 1.0f, 0.3f, 3000.0f, 2},
        {"linearMonoRoot", 1, 1, 0.5f, 0.0f, 30000.0f, 2}, {"logUnlinked", 2, 0, 2.0f, 0.0f, 100000.0f, 2},
        {"logUnsmoothed", 2, 0, 1.0f, 0.5f, 30000.0f, 0},  {"linearManyPasses", 2, 1, 1.0f, 0.5f, 3000.0f, 9},
    };
    for (const auto& row : rows) {
        AnalyzerRig rig(row.channels, row.passes);
        const std::size_t bins = rig.tables.attack.size();
        // The reference gets its geometry as literals. They have to agree with the rig's
        // configuration, or the two would compute different things.
        Reference ref(row.channels, bins, 2048, 4, 48000.0, row.passes);
        SpectralControls ctl = test::resonanceControls();
        ctl.detectionMode = row.mode;
        ctl.gainExponent = row.gainExponent;
        ctl.stereoLink = row.link;
        ctl.detectorLevel = row.level;
        // Unequal depths make a mix-up of the two channels visible.
        ctl.depth = {1.0f, 0.6f};
        ctl.floorPosition = 0.3f;
        std::mt19937 rng(99);
        double worst = 0.0;
        float lowest = 1.0f;
        // The generator runs on across frames, so the peaks keep changing and an error in the
        // carried state has 40 frames in which to show.
        for (int frame = 0; frame < 40; ++frame) {
            const auto spectra = peakySpectra(row.channels, bins, rng);
            ASSERT_EQ(rig.run(spectra, ctl), AnalyzerStatus::ok) << row.label << " frame " << frame;
            ASSERT_TRUE(ref.frame(spectra, rig.weights, ctl, rig.tables));
            for (std::size_t c = 0; c < row.channels; ++c) {
                const auto gain = rig.analyzer.gainCurve(c);
                for (std::size_t k = 0; k < bins; ++k) {
                    // The error is relative to the reference gain, but the divisor does not drop
                    // below 1e-3. A deviation of 1e-9 at a gain of 1e-5 counts as 1e-6, not 1e-4,
                    // so tiny gains do not dominate the result.
                    worst = std::max(worst, std::fabs(static_cast<double>(gain[k]) - ref.gain[c][k]) /
                                                std::max(1e-3, static_cast<double>(ref.gain[c][k])));
                    lowest = std::min(lowest, ref.gain[c][k]);
                }
            }
        }
        // exp, log and pow differ from the library's by an ulp or two, then pass through at most a
        // cube and a few sums over 40 frames: a few parts in 10^7. A loop that drops or reorders a
        // step is off by far more.
        EXPECT_LT(worst, 1e-5) << row.label;
        EXPECT_LT(lowest, 0.8f) << row.label << ": the scenario should reduce something";
    }
}

// The eight-lane loops (where the processor has AVX2) must give the four-lane loops' bits, in
// both detection modes and with a gain exponent, on bin counts that leave tails of each width.
TEST(ResonanceAnalyzer, EightLaneLoopsGiveTheSameBits) {
    const struct {
        const char* label;
        std::uint64_t channels;
        std::uint32_t mode;
        float gainExponent;
    } rows[] = {{"logStereoCubed", 2, 0, 3.0f}, {"linearMonoRoot", 1, 1, 0.5f}, {"linearStereo", 2, 1, 1.0f}};
    for (const auto& row : rows) {
        AnalyzerRig wide(row.channels);
        AnalyzerRig narrow(row.channels);
        // The rig's constructor has already prepared this analyzer, so it is prepared again with
        // the same geometry after the switch. The assertion then confirms that the narrow loops
        // are really the ones being compared.
        narrow.analyzer.setAllowAvx2(false);
        narrow.analyzer.prepare(narrow.config.sampleRate, narrow.config.fftSize, narrow.config.windowLength,
                                narrow.config.overlap, row.channels, narrow.config.smoothingPasses);
        ASSERT_FALSE(narrow.analyzer.usesAvx2());
        // Without AVX2 both rigs would run the same loops and their agreement would prove nothing.
        if (!wide.analyzer.usesAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
        SpectralControls ctl = test::resonanceControls();
        ctl.detectionMode = row.mode;
        ctl.gainExponent = row.gainExponent;
        ctl.depth = {1.0f, 0.6f};
        std::mt19937 rng(17);
        const std::size_t bins = wide.tables.attack.size();
        for (int frame = 0; frame < 10; ++frame) {
            const auto spectra = peakySpectra(row.channels, bins, rng);
            ASSERT_EQ(wide.run(spectra, ctl), AnalyzerStatus::ok);
            ASSERT_EQ(narrow.run(spectra, ctl), AnalyzerStatus::ok);
            for (std::size_t c = 0; c < row.channels; ++c) {
                const auto a = wide.analyzer.gainCurve(c);
                const auto b = narrow.analyzer.gainCurve(c);
                for (std::size_t k = 0; k < bins; ++k) {
                    // Bit patterns are compared because == treats +0 and -0 as equal.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(a[k]), std::bit_cast<std::uint32_t>(b[k]))
                        << row.label << " frame " << frame << " channel " << c << " bin " << k;
                }
            }
        }
    }
}

TEST(ResonanceAnalyzer, PrepareRejectsBadGeometryWithItsText) {
    // Each row changes one value of the accepted set 48000, 4096, 2048, 4, 2, 2: the rate is 0,
    // NaN or tiny, n is 0 or one beyond the transform size, the transform size is 4095 or too
    // large, the overlap is 0 or 65, the channels are 0 or 3, and the passes are 65.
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
        // ADD_FAILURE does not throw, so an accepted row is recorded and the loop goes on. An
        // exception of an unrelated type is not caught here and fails the test.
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
    // The 4096 accepted here is one below the 4097 refused above. One channel and zero passes are
    // the low ends of their ranges.
    EXPECT_NO_THROW(full.prepare(48000.0, 4096, 4096, 4, 1, 0));
}

// Overlap is the same in the four rows, so the coefficient follows the frame's duration. 2048 /
// 44100 and 4096 / 88200 are both about 46.4 ms and give the same value; at 48000 the frame lasts
// about 42.7 ms and the coefficient is larger.
TEST(ResonanceAnalyzer, TimeCoefficientAtTheSystemsRates) {
    const struct {
        double rate;
        std::uint64_t n;
        float expected;
    } rows[] = {{44100.0, 2048, 0.5858689f},
                {48000.0, 2048, 0.6118806f},
                {88200.0, 4096, 0.5858689f},
                {96000.0, 4096, 0.6118806f}};
    for (const auto& row : rows) {
        ResonanceAnalyzer analyzer;
        analyzer.prepare(row.rate, 2 * row.n, row.n, 4, 2, 2);
        EXPECT_NEAR(analyzer.timeCoefficient(), row.expected, 1e-6f) << row.rate;
    }
}

// Leaves the output unwritten, so the false it returns is the only sign that the magnitudes are
// not usable.
bool failingMagnitude(std::span<const Complex>, std::span<float>, void*) noexcept { return false; }
// Reports success with one impossible magnitude at bin 3, so the refusal has to come from a check
// of the values and not from the kernel's answer. The output needs at least four bins.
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
    ASSERT_EQ(rig.run(good, ctl), AnalyzerStatus::ok);
    // The state after the good frame is copied, so later calls cannot alter what they are compared
    // with. One channel's gains and the other's follower are sampled.
    const std::vector<float> before(rig.analyzer.gainCurve(1).begin(), rig.analyzer.gainCurve(1).end());
    const std::vector<float> followerBefore(rig.analyzer.follower(0).begin(), rig.analyzer.follower(0).end());
    const AnalyzerKernels plain{&test::plainMagnitude, &test::plainMultiplyAdd, nullptr};

    // The rows share one rig and run in order. A row that changes the rig must put a valid value
    // back before it returns, or the rows after it would be refused for the wrong reason. Spectra
    // and controls are changed in copies instead.
    const struct {
        const char* label;
        std::function<AnalyzerStatus(AnalyzerRig&)> call;
        AnalyzerStatus expected;
    } rows[] = {
        {"noMagnitudeKernel",
         [&](AnalyzerRig& r) {
             return r.run(good, ctl, {nullptr, &test::plainMultiplyAdd, nullptr});
         },
         AnalyzerStatus::missingKernel},
        {"detectorNaN",
         [&](AnalyzerRig& r) {
             auto s = good;
             s[1][9] = {nan, 0.0f};
             return r.run(s, ctl);
         },
         AnalyzerStatus::invalidInput},
        {"detectorInfinite",
         [&](AnalyzerRig& r) {
             auto s = good;
             s[0][9] = {0.0f, infinity};
             return r.run(s, ctl);
         },
         AnalyzerStatus::invalidInput},
        {"detectorShort",
         [&](AnalyzerRig& r) {
             auto s = good;
             s[1].pop_back();
             return r.run(s, ctl);
         },
         AnalyzerStatus::invalidInput},
        {"oneChannelOfTwo",
         [&](AnalyzerRig& r) {
             auto s = good;
             // The weight list is built to match the spectra, so this call is one channel short in
             // both.
             s.pop_back();
             return r.run(s, ctl);
         },
         AnalyzerStatus::invalidInput},
        {"depthNegative",
         [&](AnalyzerRig& r) {
             auto c = ctl;
             c.depth[1] = -0.5f;
             return r.run(good, c);
         },
         AnalyzerStatus::invalidInput},
        {"modeTwo",
         [&](AnalyzerRig& r) {
             auto c = ctl;
             c.detectionMode = 2;
             return r.run(good, c);
         },
         AnalyzerStatus::invalidInput},
        {"weightNegative",
         [&](AnalyzerRig& r) {
             r.weights[1][4] = -1.0f;
             auto res = r.run(good, ctl);
             // This need not be the old weight, only a valid one: the later rows are refused as
             // well, so no further good frame on this rig uses it. The same goes for the attack
             // value in the next row.
             r.weights[1][4] = 1.0f;
             return res;
         },
         AnalyzerStatus::invalidInput},
        {"attackAboveOne",
         [&](AnalyzerRig& r) {
             r.tables.attack[4] = 1.5f;
             auto res = r.run(good, ctl);
             r.tables.attack[4] = 0.5f;
             return res;
         },
         AnalyzerStatus::invalidInput},
        {"magnitudeKernelFails",
         [&](AnalyzerRig& r) {
             return r.run(good, ctl, {&failingMagnitude, &test::plainMultiplyAdd, nullptr});
         },
         AnalyzerStatus::kernelFailed},
        {"multiplyAddFails",
         [&](AnalyzerRig& r) {
             return r.run(good, ctl, {&test::plainMagnitude, &failingMultiplyAdd, nullptr});
         },
         AnalyzerStatus::kernelFailed},
        {"negativeMagnitude",
         [&](AnalyzerRig& r) {
             return r.run(good, ctl, {&negativeMagnitude, &test::plainMultiplyAdd, nullptr});
         },
         AnalyzerStatus::invalidValue},
        // An overflowing detector scale turns the excess into inf - inf.
        {"overflowingLevel",
         [&](AnalyzerRig& r) {
             auto c = ctl;
             // Both values are finite, being below the float limit of about 3.4e38, so they pass
             // as input and the frame fails on a computed value instead.
             c.detectorLevel = 3e38f;
             c.detectorTrim = 3e38f;
             return r.run(good, c);
         },
         AnalyzerStatus::invalidValue},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.call(rig), row.expected) << row.label;
        const auto gain = rig.analyzer.gainCurve(1);
        // Comparing after each row, and stopping at the first difference, names the row that
        // damaged the state.
        ASSERT_TRUE(std::equal(gain.begin(), gain.end(), before.begin())) << row.label;
        const auto follower = rig.analyzer.follower(0);
        ASSERT_TRUE(std::equal(follower.begin(), follower.end(), followerBefore.begin())) << row.label;
    }

    ResonanceAnalyzer unprepared;
    // Empty lists would be bad input as well, so this status shows that the missing prepare is
    // found first.
    EXPECT_EQ(unprepared.process({}, {}, ctl, rig.view(), plain), AnalyzerStatus::notPrepared);
}

// Tables handed over once serve every later frame: a rejected hand-over keeps the tables in use,
// a new one replaces them all, and either way the frames match the form that takes the tables on
// every call.
TEST(ResonanceAnalyzer, HandedOverTablesServeLaterFrames) {
    // Both rigs start with equal tables and weights. They differ in the route: one hands them over
    // once, the other passes them through run with each frame.
    AnalyzerRig handedOver(2), everyCall(2);
    const std::size_t bins = handedOver.tables.attack.size();
    const SpectralControls ctl = test::resonanceControls();
    const AnalyzerKernels plain{&test::plainMagnitude, &test::plainMultiplyAdd, nullptr};
    std::mt19937 rng(21);
    // This helper and the next build lists of spans over data the caller owns, so that data has to
    // outlive the call that uses the list.
    const auto detectorOf = [](const std::vector<std::vector<Complex>>& spectra) {
        return std::vector<std::span<const Complex>>(spectra.begin(), spectra.end());
    };
    const auto weightsOf = [](const AnalyzerRig& r) {
        return std::vector<std::span<const float>>(r.weights.begin(), r.weights.end());
    };
    // The refused frame is not given to the other rig. The two stay in step all the same, because
    // a refusal does not advance the state.
    const auto first = peakySpectra(2, bins, rng);
    EXPECT_EQ(handedOver.analyzer.process(detectorOf(first), ctl, plain), AnalyzerStatus::invalidInput)
        << "no tables yet";
    ResonanceAnalyzer unprepared;
    EXPECT_FALSE(unprepared.setTables(handedOver.view(), weightsOf(handedOver)));
    ASSERT_TRUE(handedOver.analyzer.setTables(handedOver.view(), weightsOf(handedOver)));

    const auto sameGains = [&](const AnalyzerRig& a, const AnalyzerRig& b, const char* label) {
        for (std::size_t c = 0; c < 2; ++c) {
            const auto x = a.analyzer.gainCurve(c);
            const auto y = b.analyzer.gainCurve(c);
            EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin())) << label << ", channel " << c;
        }
    };
    // Three frames go to both rigs and the gains are compared after the last, where a difference
    // from an earlier frame can still show through the carried state. Neither rig is reset between
    // calls, so their history builds up over the whole test.
    const auto framesMatch = [&](const char* label) {
        for (int frame = 0; frame < 3; ++frame) {
            const auto spectra = peakySpectra(2, bins, rng);
            ASSERT_EQ(handedOver.analyzer.process(detectorOf(spectra), ctl, plain), AnalyzerStatus::ok) << label;
            ASSERT_EQ(everyCall.run(spectra, ctl), AnalyzerStatus::ok) << label;
        }
        sameGains(handedOver, everyCall, label);
    };
    framesMatch("first tables");

    // Each rejected hand-over differs from the tables in use in more than the bad value.
    AnalyzerRig other(2);
    // Two tables and one weight curve now differ from those in use, so a hand-over that stored
    // part of them before refusing would change the next frames.
    for (std::size_t k = 0; k < bins; ++k) {
        other.tables.detailSmoothing[k] = {0.5f, -0.5f};
        other.tables.attack[k] = 0.9f;
        other.weights[1][k] = 2.0f;
    }
    // The spoil function damages one thing in a copy of these tables. The last row damages nothing
    // and passes one weight curve for two channels, so it is refused for the count alone.
    const struct {
        const char* label;
        std::function<void(AnalyzerRig&)> spoil;
        std::size_t weightCount;
    } rejected[] = {
        {"detailPairPositiveB",
         [](AnalyzerRig& r) {
             r.tables.detailSmoothing[7] = {0.5f, 0.1f};
         },
         2},
        {"envelopeShort", [](AnalyzerRig& r) { r.tables.envelopeSmoothing.pop_back(); }, 2},
        {"exponentNaN", [bins](AnalyzerRig& r) { r.tables.binExponent[bins - 1] = nan; }, 2},
        {"weightsShort", [](AnalyzerRig& r) { r.weights[1].pop_back(); }, 2},
        {"oneWeightCurve", [](AnalyzerRig&) {}, 1},
    };
    for (const auto& row : rejected) {
        AnalyzerRig spoilt(2);
        spoilt.tables = other.tables;
        spoilt.weights = other.weights;
        row.spoil(spoilt);
        const auto weights = weightsOf(spoilt);
        EXPECT_FALSE(handedOver.analyzer.setTables(
            spoilt.view(), std::span<const std::span<const float>>(weights.data(), row.weightCount)))
            << row.label;
    }
    framesMatch("after the rejected hand-overs");

    // The other rig receives the same tables and weights at the same point in the sequence, so
    // both go on from equal histories with the new set.
    ASSERT_TRUE(handedOver.analyzer.setTables(other.view(), weightsOf(other)));
    everyCall.tables = other.tables;
    everyCall.weights = other.weights;
    framesMatch("second tables");
}

// Controls whose effect is fixed: depth 0 and a silent detector give unit gains, the extra power
// is applied only when the exponent is not 1, and the link does nothing in mono.
TEST(ResonanceAnalyzer, ControlsWithAFixedEffect) {
    std::mt19937 rng(4);
    AnalyzerRig base(2);
    const std::size_t bins = base.tables.attack.size();
    // The frames are stored so that the variants below see the same input.
    std::vector<std::vector<std::vector<Complex>>> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(peakySpectra(2, bins, rng));
    // Runs the five frames through a new rig, so no state leaks from one variant to the next, and
    // returns channel 0's gains after the last. The loop takes each frame by value because it may
    // drop the second channel or blank the bins.
    const auto gainsAfter = [&](std::uint64_t channels, const SpectralControls& ctl, bool silent) {
        AnalyzerRig rig(channels);
        for (auto f : frames) {
            f.resize(channels);
            if (silent) {
                for (auto& ch : f) std::fill(ch.begin(), ch.end(), Complex{});
            }
            EXPECT_EQ(rig.run(f, ctl), AnalyzerStatus::ok);
        }
        return std::vector<float>(rig.analyzer.gainCurve(0).begin(), rig.analyzer.gainCurve(0).end());
    };
    for (const std::uint32_t mode : {0u, 1u}) {
        SpectralControls ctl = test::resonanceControls();
        ctl.detectionMode = mode;
        ctl.detectorLevel = mode == 0 ? 30000.0f : 200.0f;
        const auto reduced = gainsAfter(2, ctl, false);
        // Confirms that gains are really reduced in this mode. If they were all 1, squaring them
        // or setting the depth to 0 would change nothing, and the checks below would pass without
        // testing anything.
        EXPECT_LT(*std::min_element(reduced.begin(), reduced.end()), 0.9f) << mode;
        for (const float g : gainsAfter(2, ctl, true)) ASSERT_EQ(g, 1.0f) << "silent, mode " << mode;

        SpectralControls flat = ctl;
        flat.depth = {0.0f, 0.0f};
        for (const float g : gainsAfter(2, flat, false)) ASSERT_EQ(g, 1.0f) << "depth 0, mode " << mode;

        SpectralControls squared = ctl;
        squared.gainExponent = 2.0f;
        const auto sq = gainsAfter(2, squared, false);
        // A gain of 0.8 must become 0.64. That this holds after five frames also shows that the
        // exponent acts on the resulting gain and does not feed back into the carried state.
        for (std::size_t k = 0; k < bins; ++k) ASSERT_NEAR(sq[k], reduced[k] * reduced[k], 2e-6f) << k;

        SpectralControls mono = ctl;
        mono.stereoLink = 0.0f;
        const auto unlinked = gainsAfter(1, mono, false);
        // The link goes from one extreme to the other, and the gains must be exactly equal, not
        // just close.
        mono.stereoLink = 1.0f;
        EXPECT_EQ(gainsAfter(1, mono, false), unlinked) << mode;
    }
}

// The second frame moves the state away from what the first left. After the reset the first frame
// must give the same gains as it did on the new analyzer, which would fail if state outside the
// three curves checked here survived and affected the gains.
TEST(ResonanceAnalyzer, ResetReturnsToZeroStateAndUnitGains) {
    AnalyzerRig rig(2);
    const std::size_t bins = rig.tables.attack.size();
    std::mt19937 rng(8);
    const SpectralControls ctl = test::resonanceControls();
    const auto first = peakySpectra(2, bins, rng);
    ASSERT_EQ(rig.run(first, ctl), AnalyzerStatus::ok);
    const std::vector<float> fresh(rig.analyzer.gainCurve(0).begin(), rig.analyzer.gainCurve(0).end());
    ASSERT_EQ(rig.run(peakySpectra(2, bins, rng), ctl), AnalyzerStatus::ok);

    rig.analyzer.reset();
    for (std::size_t c = 0; c < 2; ++c) {
        for (const float g : rig.analyzer.gainCurve(c)) ASSERT_EQ(g, 1.0f);
        for (const float v : rig.analyzer.follower(c)) ASSERT_EQ(v, 0.0f);
        for (const float v : rig.analyzer.smoothedMagnitude(c)) ASSERT_EQ(v, 0.0f);
    }
    ASSERT_EQ(rig.run(first, ctl), AnalyzerStatus::ok);
    const auto again = rig.analyzer.gainCurve(0);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), fresh.begin()));
}

} // namespace
} // namespace tovin
